// The frame of level 1 as the real renderer draws it: a lit, shadowed picture;
// the client-array pass and culling off draw the same picture; lines mode draws
// lines; filter changes wait for the buffer-object pass; an empty level draws
// nothing. Then hand-built scenes in the same renderer: a block's shadow starts
// at its foot and lit faces stay lit; a mesh out of view is skipped and still
// casts its shadow; and facing the sun in each level scene, the sun and its
// flares show without washing out. Pictures are kept under tests/artifacts of
// the build.
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "app/Levels.h"
#include "platform/glfw27.h"
#include "render/LensFlare.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"
#include "tests/MeshFixtures.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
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
    // The pixel at a point in clip space; the point must be in the picture.
    size_t pixelAt(const glm::vec4& clip) const
    {
        const int x = static_cast<int>((clip.x / clip.w + 1.0f) * 0.5f * width);
        const int y = static_cast<int>((1.0f - clip.y / clip.w) * 0.5f * height);
        EXPECT_TRUE(clip.w > 0.0f && x >= 0 && x < width && y >= 0 && y < height)
            << "(" << clip.x << ", " << clip.y << ", " << clip.w << ") is out of the picture";
        return static_cast<size_t>(std::clamp(y, 0, height - 1)) * width +
               static_cast<size_t>(std::clamp(x, 0, width - 1));
    }
    // The pixel that shows world point p in the camera's current view.
    size_t pixelOf(const glm::vec3& p) const
    {
        return pixelAt(g_camera->projection * g_camera->viewMatrix() * glm::vec4(p, 1.0f));
    }
    // Share of the picture above 97 % grey.
    double washedOut() const
    {
        size_t n = 0;
        for (size_t i = 0; i < pixels(); ++i)
            if (luminance(i) > 247) ++n;
        return static_cast<double>(n) / pixels();
    }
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

    // The same view with an empty shadow map: everything the light faces is lit.
    static Picture unshadowedFrame(const std::string& name)
    {
        g_renderer->updateModels(0, g_levelObjectIds[0], false);
        g_renderer->renderFrame();
        glBindFramebuffer(GL_FRAMEBUFFER, g_renderer->shadowFramebuffer);
        glClear(GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g_renderer->renderScene();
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
    const Picture lit = unshadowedFrame("unshadowed");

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

// A 1 x 1 white texture: a textured mesh then shows its lighting alone.
GLuint whiteTexture()
{
    static const GLuint texture = [] {
        GLuint name = 0;
        const unsigned char white[4] = {255, 255, 255, 255};
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        return name;
    }();
    return texture;
}

// A white textured mesh from triangle corners, each triangle counter-clockwise
// seen from the side it faces, with flat normals and its GL buffers.
Mesh* whiteMesh(const std::vector<glm::vec3>& corners)
{
    Mesh* mesh = new Mesh();
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
        const glm::vec3 n = glm::normalize(
            glm::cross(corners[t + 1] - corners[t], corners[t + 2] - corners[t]));
        for (size_t k = t; k < t + 3; ++k) {
            const glm::vec3& c = corners[k];
            mesh->positions.insert(mesh->positions.end(), {c.x, c.y, c.z});
            mesh->normals.insert(mesh->normals.end(), {n.x, n.y, n.z});
            mesh->uvs.insert(mesh->uvs.end(), {0.5f, 0.5f});
            mesh->indices.push_back(static_cast<int>(k));
            lo = glm::min(lo, c);
            hi = glm::max(hi, c);
        }
    }
    mesh->boxMin = glm::vec4(lo, 1.0f);
    mesh->boxMax = glm::vec4(hi, 1.0f);
    mesh->textured = true;
    mesh->texture = whiteTexture();
    uploadMeshBuffers(*mesh);
    glGenBuffers(1, &mesh->uvBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->uvBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->uvs.size() * sizeof(float)),
                 mesh->uvs.data(), GL_STATIC_DRAW);
    mesh->uvData = mesh->uvs.data();
    return mesh;
}

// A closed box from lo to hi, every face turned outwards, as the level's blocks are.
Mesh* whiteBox(const glm::vec3& lo, const glm::vec3& hi)
{
    // Corner i takes the high x, y, z where bit 0, 1, 2 of i is set.
    auto corner = [&](int i) {
        return glm::vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    };
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    std::vector<glm::vec3> corners;
    for (const auto& f : faces)
        for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) corners.push_back(corner(k));
    return whiteMesh(corners);
}

// The floor at height 0, facing up.
Mesh* whiteFloor(float x0, float z0, float x1, float z1)
{
    const glm::vec3 a(x0, 0.0f, z0), b(x0, 0.0f, z1), c(x1, 0.0f, z1), d(x1, 0.0f, z0);
    return whiteMesh({a, b, c, a, c, d});
}

// A hand-built level of the given meshes; like the game's own scene models it
// stays for the whole process.
SceneModel* stagedModel(std::vector<Mesh*> meshes)
{
    static auto* kept = new std::vector<SceneModel*>;
    SceneModel* model = new SceneModel(new KFbxScene("staged"));
    model->meshList = std::move(meshes);
    kept->push_back(model);
    return model;
}

// One scene model in place of the active ones, seen from a camera pose; the
// real level and pose come back when it ends.
class StagedScene {
public:
    StagedScene(const std::string& name, SceneModel* model, const glm::vec3& eye, float yaw,
                float pitch)
        : active_(g_renderer->activeModels), position_(g_camera->position),
          yaw_(g_camera->yaw), pitch_(g_camera->pitch)
    {
        g_renderer->activeModels.clear();
        g_renderer->activeModels[name] = model;
        g_camera->position = glm::vec4(eye, 1.0f);
        g_camera->yaw = yaw;
        g_camera->pitch = pitch;
    }
    ~StagedScene()
    {
        g_renderer->activeModels = active_;
        g_camera->position = position_;
        g_camera->yaw = yaw_;
        g_camera->pitch = pitch_;
    }
    StagedScene(const StagedScene&) = delete;
    StagedScene& operator=(const StagedScene&) = delete;

private:
    std::unordered_map<std::string, SceneModel*> active_;
    glm::vec4 position_;
    float yaw_, pitch_;
};

// Every point's pixel in the shadowed picture against the same pixel without
// shadows: none may be wrong; the count and the first that is are told.
template <class Wrong>
void expectNone(const char* what, const std::vector<glm::vec3>& points, const Picture& shadowed,
                const Picture& unshadowed, Wrong wrong)
{
    size_t count = 0;
    std::ostringstream first;
    for (const glm::vec3& w : points) {
        const size_t p = shadowed.pixelOf(w);
        const int s = shadowed.luminance(p), l = unshadowed.luminance(p);
        if (!wrong(s, l) || count++ > 0) continue;
        first << ", first at (" << w.x << ", " << w.y << ", " << w.z << "): grey " << s
              << ", unshadowed " << l;
    }
    EXPECT_EQ(count, 0u) << count << " of " << points.size() << " points " << what << first.str();
}

bool drawnLit(int shadowed, int unshadowed) { return shadowed > unshadowed - 25; }
bool darkened(int shadowed, int unshadowed) { return std::abs(shadowed - unshadowed) > 2; }

// A block standing on the floor, far out from the light where a depth bias
// would lift its shadow most, seen from behind and beside it.
TEST_F(FrameRender, BlockShadowStartsAtItsFootAndLitFacesStayLit)
{
    const glm::vec3 lo(-3.75f, 0.0f, -27.5f), hi(3.75f, 7.5f, -20.0f);
    StagedScene scene("level1",
                      stagedModel({whiteFloor(-30.0f, -45.0f, 30.0f, 30.0f), whiteBox(lo, hi)}),
                      glm::vec3(22.0f, 20.0f, -46.0f), 140.0f, -35.0f);
    const Picture shadowed = frame("block_shadow");
    const Picture lit = unshadowedFrame("block_unshadowed");

    // The floor right behind the block's back face, away from the light: in
    // its shadow from the very foot on.
    std::vector<glm::vec3> foot;
    for (float behind : {0.25f, 0.5f, 1.0f, 2.0f})
        for (float x = -3.0f; x <= 3.0f; x += 0.5f) foot.push_back({x, 0.0f, lo.z - behind});
    // The block's top and the floor beside it face the light with nothing in
    // between: the shadow map leaves them as lit as without it.
    std::vector<glm::vec3> open;
    for (float x = lo.x + 0.25f; x < hi.x; x += 0.25f)
        for (float z = lo.z + 0.25f; z < hi.z; z += 0.25f) open.push_back({x, hi.y, z});
    for (float x = -14.0f; x <= -8.0f; x += 0.25f)
        for (float z = -40.0f; z <= -30.0f; z += 0.25f) open.push_back({x, 0.0f, z});
    for (float x = 6.0f; x <= 9.0f; x += 0.25f)
        for (float z = -18.0f; z <= -10.0f; z += 0.25f) open.push_back({x, 0.0f, z});

    expectNone("of the floor behind the foot drawn lit", foot, shadowed, lit, drawnLit);
    expectNone("facing the light darkened", open, shadowed, lit, darkened);
}

// A block hanging behind the camera, between the light and the floor in view:
// with culling on the colour pass skips it, and it still casts its shadow.
TEST_F(FrameRender, MeshOutOfViewIsSkippedAndStillCastsItsShadow)
{
    Mesh* hidden = whiteBox({-2.0f, 9.0f, 3.0f}, {2.0f, 11.0f, 7.0f});
    StagedScene scene("level1", stagedModel({whiteFloor(-30.0f, -45.0f, 30.0f, 30.0f), hidden}),
                      glm::vec3(0.0f, 6.0f, 0.0f), 270.0f, -25.0f);

    // Triangles a whole frame sends down, the depth pass's and the colour pass's.
    auto trianglesOfAFrame = [] {
        GLuint query = 0, count = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        g_renderer->updateModels(0, g_levelObjectIds[0], false);
        g_renderer->renderFrame();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        glDeleteQueries(1, &query);
        glfw27::glfwSwapBuffers();
        return count;
    };
    g_frustumCulling = false;
    const GLuint unculled = trianglesOfAFrame();
    g_frustumCulling = true;
    const GLuint culled = trianglesOfAFrame();
    EXPECT_EQ(unculled - culled, hidden->indices.size() / 3) << "only the hidden block is skipped";

    const Picture shadowed = frame("hidden_block_shadow");
    const Picture lit = unshadowedFrame("hidden_block_unshadowed");
    std::vector<glm::vec3> shade;  // the middle of its shadow on the floor
    for (float x = -1.5f; x <= 1.5f; x += 0.5f)
        for (float z = -38.0f; z <= -26.0f; z += 1.0f) shade.push_back({x, 0.0f, z});
    expectNone("of the hidden block's shadow drawn lit", shade, shadowed, lit, drawnLit);
}

// Facing the sun in each level scene, whatever its mesh count: the sun shows
// clearly, each flare shows short of white, the ring flare keeps a dark middle
// inside a bright ring, and almost nothing washes out above 97 % grey.
TEST_F(FrameRender, SunAndFlaresShowFacingTheSun)
{
    struct Scene {
        const char* name;
        SceneModel* model;
    };
    for (const Scene& level : {Scene{"level1", g_level1Model}, Scene{"level2", g_level2Model},
                               Scene{"endcube", g_endcubeModel}}) {
        SCOPED_TRACE(level.name);
        StagedScene scene(level.name, level.model, glm::vec3(-10.0f, 9.0f, 20.0f), 100.0f, 20.0f);
        const Picture picture = frame(std::string("sun_") + level.name);

        // Where the lens flare puts its squares for this view, and the pixel
        // that shows point (u, v) of a square (corners at -1 and 1).
        const glm::mat4 view = g_camera->viewMatrix();
        const glm::vec3& light = g_renderer->lightPosition;
        const LensFlareLayout layout = computeLensFlareLayout(
            view, glm::vec3(g_camera->position), glm::vec3(g_camera->target), glm::vec3(1.0f),
            glm::vec3(light.x, light.y, kSunZ), glm::vec2(kSunSize), kFlareSize, kFlareDistanceFactor);
        ASSERT_TRUE(layout.flaresVisible);
        auto grey = [&](const FlareSquare& square, float u, float v) {
            const glm::mat4 mvp =
                billboardMatrix(g_camera->projection, view, glm::inverse(view), square);
            return picture.luminance(picture.pixelAt(mvp * glm::vec4(u, v, 0.0f, 1.0f)));
        };
        EXPECT_GE(grey(layout.sun, 0.0f, 0.0f), 100) << "the sun";
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "flare " << k + 1);
            const FlareSquare& flare = layout.flares[k];
            // Flare4's bitmap is a ring, the others a glow brightest in the middle.
            const float brightest = flare.slot == 3 ? 0.68f : 0.0f;
            const int shown = grey(flare, brightest, 0.0f);
            EXPECT_GE(shown, grey(flare, 1.3f, 0.0f) + 40) << "no brighter than beside it";
            EXPECT_LT(shown, 247) << "washed out";
            if (flare.slot == 3) {
                EXPECT_GE(shown, grey(flare, 0.34f, 0.0f) + 25) << "no ring";
            }
        }
        EXPECT_LT(picture.washedOut(), 0.005);
    }
}

} // namespace
