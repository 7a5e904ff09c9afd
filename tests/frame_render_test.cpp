// The frame of level 1 as the real renderer draws it: a lit, shadowed picture;
// the client-array pass and culling off draw the same picture; lines mode draws
// lines; filter changes wait for the buffer-object pass; an empty level draws
// nothing. Pictures are kept under tests/artifacts of the build.
#include "app/GameLoop.h"
#include "app/Levels.h"
#include "platform/glfw27.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first

    int luminance(size_t pixel) const
    {
        const unsigned char* p = &rgb[pixel * 3];
        return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    }
    size_t pixels() const { return rgb.size() / 3; }
};

std::string artifactDir()
{
    const std::filesystem::path dir = std::filesystem::path(GAME_RUN_DIR) / ".." / "tests" / "artifacts";
    std::filesystem::create_directories(dir);
    return dir.string();
}

Picture readBack(const std::string& artifactName)
{
    Picture picture;
    picture.width = g_renderer->width;
    picture.height = g_renderer->height;
    std::vector<unsigned char> bottomUp(static_cast<size_t>(picture.width) * picture.height * 3);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t row = static_cast<size_t>(picture.width) * 3;
    picture.rgb.resize(bottomUp.size());
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(&bottomUp[(picture.height - 1 - y) * row], row, &picture.rgb[y * row]);

    std::ofstream out(artifactDir() + "/render_" + artifactName + ".ppm", std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return picture;
}

// Level 1 in its overview pose, with the intro's animation played a little.
class FrameRender : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* file : {"level1.fbx", "level2.fbx", "endcube.fbx", "Shader/fragShadowMap.frag"})
            ASSERT_TRUE(std::filesystem::exists(file)) << file << " missing from " << GAME_RUN_DIR;
        std::ostringstream startupLog;
        std::streambuf* console = std::cout.rdbuf(startupLog.rdbuf());
        static MainState state;
        startGame(state);
        std::cout.rdbuf(console);
        for (int i = 0; i < 3; ++i) {
            g_renderer->updateModels(16, g_levelObjectIds[0], true);
            g_renderer->renderFrame();
            glfw27::glfwSwapBuffers();
        }
    }

    void SetUp() override
    {
        ASSERT_NE(g_renderer, nullptr);
        g_drawMode = GL_TRIANGLES;
        g_useVertexArrays = false;
        g_frustumCulling = true;
    }

    // One frame with the current switches, the animation standing still.
    static Picture frame(const std::string& name)
    {
        g_renderer->updateModels(0, g_levelObjectIds[0], false);
        g_renderer->renderFrame();
        Picture picture = readBack(name);
        glfw27::glfwSwapBuffers();
        return picture;
    }

    static std::vector<Mesh*> texturedMeshes()
    {
        std::vector<Mesh*> found;
        for (auto& entry : g_renderer->activeModels)
            for (Mesh* mesh : entry.second->meshes())
                if (mesh->textured) found.push_back(mesh);
        return found;
    }
};

TEST_F(FrameRender, LevelIsDrawnLitAndColoured)
{
    const Picture picture = frame("level1");
    size_t black = 0;
    long long sum = 0;
    for (size_t i = 0; i < picture.pixels(); ++i) {
        const int l = picture.luminance(i);
        sum += l;
        if (l < 8) ++black;
    }
    EXPECT_GT(sum / static_cast<long long>(picture.pixels()), 40);
    EXPECT_LT(black, picture.pixels() / 4);
}

TEST_F(FrameRender, ClientArraysAndCullingOffDrawTheSamePicture)
{
    const Picture base = frame("buffer_objects");
    g_useVertexArrays = true;
    const Picture client = frame("client_arrays");
    g_useVertexArrays = false;
    g_frustumCulling = false;
    const Picture unculled = frame("culling_off");
    EXPECT_TRUE(client.rgb == base.rgb);
    EXPECT_TRUE(unculled.rgb == base.rgb);

    // The client-array pass leaves every mesh unbound; the next depth pass marks them again.
    for (auto& entry : g_renderer->activeModels)
        for (Mesh* mesh : entry.second->meshes()) EXPECT_TRUE(mesh->buffersBound);
}

TEST_F(FrameRender, LinesModeDrawsOnlyTheEdges)
{
    const Picture solid = frame("triangles");
    g_drawMode = GL_LINES;
    const Picture lines = frame("lines");
    size_t blackSolid = 0, blackLines = 0;
    for (size_t i = 0; i < solid.pixels(); ++i) {
        if (solid.luminance(i) < 8) ++blackSolid;
        if (lines.luminance(i) < 8) ++blackLines;
    }
    EXPECT_GT(blackLines, solid.pixels() / 2);
    EXPECT_GT(blackLines, blackSolid * 2);
    EXPECT_LT(blackLines, solid.pixels() * 99 / 100);  // the edges are there
}

TEST_F(FrameRender, ShadowsOnlyDarken)
{
    const Picture shadowed = frame("shadowed");

    // The same view with an empty shadow map: everything the light faces is lit.
    g_renderer->updateModels(0, g_levelObjectIds[0], false);
    g_renderer->renderFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, g_renderer->shadowFramebuffer);
    glClear(GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g_renderer->renderScene();
    const Picture lit = readBack("unshadowed");
    glfw27::glfwSwapBuffers();

    size_t darker = 0, brighter = 0;
    for (size_t i = 0; i < lit.pixels(); ++i) {
        const int d = lit.luminance(i) - shadowed.luminance(i);
        if (d > 10) ++darker;
        if (d < -2) ++brighter;
    }
    EXPECT_GT(darker, 5000u);  // shadows of the blocks and pillars
    EXPECT_EQ(brighter, 0u);
}

TEST_F(FrameRender, FilterChangeWaitsForTheBufferObjectPass)
{
    const std::vector<Mesh*> textured = texturedMeshes();
    ASSERT_FALSE(textured.empty());
    auto filters = [](Mesh* mesh) {
        GLint mag = 0, min = 0;
        glBindTexture(GL_TEXTURE_2D, mesh->texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        return std::make_pair(mag, min);
    };
    g_frustumCulling = false;  // every textured mesh is drawn

    // Nearest sampling with linear mipmaps, while the client arrays are on: nothing yet.
    g_renderer->sampling = 0;
    g_renderer->mipmapMode = 2;
    g_renderer->filterDirty = true;
    g_useVertexArrays = true;
    frame("filter_pending");
    EXPECT_TRUE(g_renderer->filterDirty);
    for (Mesh* mesh : textured) EXPECT_EQ(filters(mesh), std::make_pair(GL_LINEAR, GL_LINEAR));

    g_useVertexArrays = false;
    frame("filter_nearest_linear_mipmaps");
    EXPECT_FALSE(g_renderer->filterDirty);
    for (Mesh* mesh : textured)
        EXPECT_EQ(filters(mesh), std::make_pair(GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR));

    // Back to the start values, bilinear without mipmaps.
    g_renderer->sampling = 1;
    g_renderer->mipmapMode = 0;
    g_renderer->filterDirty = true;
    frame("filter_bilinear");
    for (Mesh* mesh : textured) EXPECT_EQ(filters(mesh), std::make_pair(GL_LINEAR, GL_LINEAR));
}

TEST_F(FrameRender, NoActiveModelDrawsNothing)
{
    const auto active = g_renderer->activeModels;
    g_renderer->activeModels.clear();
    g_renderer->filterDirty = true;
    const Picture empty = frame("no_active_level");
    g_renderer->activeModels = active;
    EXPECT_FALSE(g_renderer->filterDirty);
    size_t lit = 0;
    for (size_t i = 0; i < empty.pixels(); ++i)
        if (empty.luminance(i) > 0) ++lit;
    EXPECT_EQ(lit, 0u);  // not even the sun
}

} // namespace
