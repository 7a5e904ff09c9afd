// Colour picking on a real GL context: hand-built flat meshes with known
// picking colours in front of the camera, clicked at known pixels.
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "app/Input.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"
#include "tests/GlTestContext.h"
#include "tests/MeshFixtures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A flat-shaded Lambert mesh from triangle corners, with its GL buffers.
Mesh* buildMesh(int id, const std::vector<float>& positions, glm::vec3 pickColor)
{
    Mesh* mesh = new Mesh();
    mesh->id = id;
    mesh->pickColor[0] = pickColor.r;
    mesh->pickColor[1] = pickColor.g;
    mesh->pickColor[2] = pickColor.b;
    mesh->positions = positions;
    const int corners = static_cast<int>(positions.size() / 3);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (int t = 0; t + 2 < corners; t += 3) {
        glm::vec3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = glm::vec3(positions[3 * (t + k)], positions[3 * (t + k) + 1],
                             positions[3 * (t + k) + 2]);
        const glm::vec3 n = glm::normalize(glm::cross(p[1] - p[0], p[2] - p[0]));
        for (int k = 0; k < 3; ++k) {
            mesh->normals.insert(mesh->normals.end(), {n.x, n.y, n.z});
            lo = glm::min(lo, p[k]);
            hi = glm::max(hi, p[k]);
        }
    }
    for (int i = 0; i < corners; ++i) mesh->indices.push_back(i);
    mesh->diffuse = {0.2f, 0.6f, 0.9f};
    mesh->ambient = {0.1f, 0.1f, 0.1f};
    mesh->boxMin = glm::vec4(lo, 1.0f);
    mesh->boxMax = glm::vec4(hi, 1.0f);

    uploadMeshBuffers(*mesh);
    return mesh;
}

// A rectangle in the plane z, facing +z (towards the camera).
Mesh* buildQuad(int id, float x0, float y0, float x1, float y1, float z, glm::vec3 pickColor)
{
    return buildMesh(id,
                     {x0, y0, z, x1, y0, z, x1, y1, z,  //
                      x0, y0, z, x1, y1, z, x0, y1, z},
                     pickColor);
}

SceneModel* emptyModel()
{
    return new SceneModel(new KFbxScene("picking"));
}

// One renderer for the whole process, as main has, with the camera at
// (0, 0, 20) looking along -z. The level's meshes, in list order:
//   id 5  front quad, left of centre, z 0
//   id 12 quad right of centre, z 0
//   id 7  larger quad at z -5, partly hidden behind id 5; drawn last, so only
//         the depth test keeps it behind
class Picking : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!GlTestContext::ensure(kWidth, kHeight)) return;
        fs::current_path(GAME_RUN_DIR);
        g_windowWidth = kWidth;
        g_windowHeight = kHeight;
        g_camera = new Camera();
        g_camera->position = glm::vec4(0.0f, 0.0f, 20.0f, 1.0f);
        g_camera->yaw = 270.0f;
        g_camera->pitch = 0.0f;
        {
            Console quiet;
            renderer_ = new Renderer();
        }
        level_ = emptyModel();
        level_->meshList.push_back(buildQuad(5, -6.0f, -2.0f, -2.0f, 2.0f, 0.0f, {5, 0, 0}));
        level_->meshList.push_back(buildQuad(12, 2.0f, -2.0f, 6.0f, 2.0f, 0.0f, {12, 34, 0}));
        level_->meshList.push_back(buildQuad(7, -10.0f, -5.0f, -3.0f, 5.0f, -5.0f, {7, 0, 56}));
    }

    void SetUp() override
    {
        ASSERT_NE(nullptr, renderer_) << "no GL context or renderer";
        renderer_->activeModels.clear();
        renderer_->activeModels["level1"] = level_;
        renderer_->drawMode = GL_TRIANGLES;
    }

    // Puts the mouse over the pixel that shows world point p.
    static void mouseOver(glm::vec3 p)
    {
        const glm::vec3 w = glm::project(p, g_camera->viewMatrix(), g_camera->projection,
                                         glm::vec4(0.0f, 0.0f, kWidth, kHeight));
        g_mouseX = static_cast<int>(std::floor(w.x));
        g_mouseY = kHeight - 1 - static_cast<int>(std::floor(w.y));
    }

    // Picks with the console captured.
    static int pick(const std::vector<int>& validIds, std::string* console = nullptr)
    {
        Console out;
        const int id = renderer_->pickObject(validIds);
        if (console) *console = out.text.str();
        return id;
    }

    static glm::vec3 pixelAtMouse()
    {
        glm::vec3 p(0.0f);
        glReadPixels(g_mouseX, kHeight - 1 - g_mouseY, 1, 1, GL_RGB, GL_FLOAT, &p[0]);
        return p;
    }

    static Renderer* renderer_;
    static SceneModel* level_;
};

Renderer* Picking::renderer_ = nullptr;
SceneModel* Picking::level_ = nullptr;

// Off the quads' diagonals, so a wireframe draw would miss these points.
const glm::vec3 kOnFront(-5.0f, 1.0f, 0.0f);
const glm::vec3 kOnRight(5.0f, 1.0f, 0.0f);
const glm::vec3 kOnBehindOnly(-9.0f, 4.5f, -5.0f);
const glm::vec3 kOnBackground(0.0f, 6.0f, 0.0f);

TEST_F(Picking, ClicksAnswerWithIdAndConsoleLines)
{
    struct Case {
        const char* what;
        glm::vec3 at;
        std::vector<int> valid;
        int expected;
        std::string console;
    };
    const Case cases[] = {
        {"listed block", kOnFront, {5, 6, 36, 37}, 5, "5\nValid object ID 5 chosen.\n"},
        {"block not listed", kOnRight, {5, 6, 36, 37}, -1, "12\nNo valid object clicked.\n"},
        {"listed block right", kOnRight, {12}, 12, "12\nValid object ID 12 chosen.\n"},
        {"empty slots never match", kOnFront, {-1, -1}, -1, "5\nNo valid object clicked.\n"},
        {"empty list", kOnFront, {}, -1, "5\nNo valid object clicked.\n"},
        {"background", kOnBackground, {5, 12, 7}, -1, ""},
        {"hidden block is not picked", kOnFront, {7}, -1, "5\nNo valid object clicked.\n"},
        {"visible part of the back block", kOnBehindOnly, {7}, 7, "7\nValid object ID 7 chosen.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mouseOver(c.at);
        std::string console;
        EXPECT_EQ(c.expected, pick(c.valid, &console));
        EXPECT_EQ(c.console, console);
    }
}

TEST_F(Picking, NoActiveModelOrNoMeshesFindNothing)
{
    mouseOver(kOnFront);
    std::string console;
    renderer_->activeModels.clear();
    EXPECT_EQ(-1, pick({5}, &console));
    EXPECT_EQ("", console);

    renderer_->activeModels["level1"] = emptyModel();
    EXPECT_EQ(-1, pick({5}, &console));
    EXPECT_EQ("", console);
}

TEST_F(Picking, FrameShowsTheColourPassAfterwards)
{
    mouseOver(kOnFront);
    ASSERT_EQ(5, pick({5}));
    const glm::vec3 afterPick = pixelAtMouse();
    renderer_->renderScene();
    const glm::vec3 colourPass = pixelAtMouse();
    EXPECT_EQ(colourPass, afterPick);
    EXPECT_NE(glm::vec3(5.0f / 255.0f, 0.0f, 0.0f), afterPick);
}

TEST_F(Picking, WireframeModeStillPicksFilledTriangles)
{
    renderer_->drawMode = GL_LINES;
    mouseOver(kOnFront);
    EXPECT_EQ(5, pick({5}));
}

// Every 8-bit value of every channel reads back as its own colour, and colours
// with green or blue (the 256th mesh of the process and later) work alike.
TEST_F(Picking, EveryChannelValueReadsBackAsItsMesh)
{
    Mesh* front = level_->meshList[0];
    const glm::vec3 saved(front->pickColor[0], front->pickColor[1], front->pickColor[2]);
    std::vector<glm::vec3> colours = {{0, 1, 0}, {0, 0, 1}, {255, 255, 0}, {17, 200, 3}, {255, 255, 255}};
    for (int channel = 0; channel < 3; ++channel) {
        for (int k = 1; k <= 255; ++k) {
            glm::vec3 c(0.0f);
            c[channel] = static_cast<float>(k);
            colours.push_back(c);
        }
    }
    mouseOver(kOnFront);
    for (const glm::vec3& c : colours) {
        SCOPED_TRACE(testing::Message() << "colour " << c.r << ", " << c.g << ", " << c.b);
        front->pickColor[0] = c.r;
        front->pickColor[1] = c.g;
        front->pickColor[2] = c.b;
        EXPECT_EQ(5, pick({5}));
    }
    front->pickColor[0] = saved.r;
    front->pickColor[1] = saved.g;
    front->pickColor[2] = saved.b;
}

// The mouse counts rows from the top, GL from the bottom: the top pixel row is
// framebuffer row height - 1, the bottom one row 0.
TEST_F(Picking, TopAndBottomRowsOfTheWindow)
{
    SceneModel* halves = emptyModel();
    halves->meshList.push_back(buildQuad(20, -50.0f, 0.0f, 50.0f, 50.0f, 0.0f, {20, 0, 1}));
    halves->meshList.push_back(buildQuad(21, -50.0f, -50.0f, 50.0f, 0.0f, 0.0f, {21, 0, 1}));
    renderer_->activeModels["level1"] = halves;

    g_mouseX = kWidth / 2;
    g_mouseY = 0;
    EXPECT_EQ(20, pick({20, 21}));
    g_mouseY = kHeight - 1;
    EXPECT_EQ(21, pick({20, 21}));
}

// Only the first active model in the map's order is drawn and searched.
TEST_F(Picking, OnlyTheFirstActiveModelTakesPart)
{
    SceneModel* left = emptyModel();
    left->meshList.push_back(buildQuad(30, -6.0f, -2.0f, -2.0f, 2.0f, 0.0f, {30, 0, 2}));
    SceneModel* right = emptyModel();
    right->meshList.push_back(buildQuad(31, 2.0f, -2.0f, 6.0f, 2.0f, 0.0f, {31, 0, 2}));
    renderer_->activeModels.clear();
    renderer_->activeModels["level2"] = left;
    renderer_->activeModels["endcube"] = right;
    const bool leftFirst = renderer_->activeModels.begin()->second == left;
    const glm::vec3 onFirst = leftFirst ? kOnFront : kOnRight;
    const glm::vec3 onSecond = leftFirst ? kOnRight : kOnFront;
    const int firstId = leftFirst ? 30 : 31;

    std::string console;
    mouseOver(onFirst);
    EXPECT_EQ(firstId, pick({30, 31}, &console));
    mouseOver(onSecond);
    EXPECT_EQ(-1, pick({30, 31}, &console));
    EXPECT_EQ("", console);
}

} // namespace
