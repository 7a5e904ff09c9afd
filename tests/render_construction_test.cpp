/*
 * Builds one Renderer in a GL 3.3 core context the way main does, then checks what its constructor
 * leaves behind: the console lines it prints while loading shaders, the light's shadow matrices,
 * the camera projection and viewport, the shadow-map texture and framebuffer, and the GL state for
 * the first frame. SetUpTestSuite constructs it once and keeps the renderer, its scratch directory
 * and the captured console output in static members that every test reads. Each test first asserts
 * the renderer exists, because a failed set-up assertion returns before it is built and leaves it
 * null.
 */
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "render/Frustum.h"
#include "render/Renderer.h"
#include "tests/GlTestContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// These sizes serve both the test context and g_windowWidth/g_windowHeight; the later tests
// compare the renderer's width, height, viewport and projection aspect against them.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Builds the renderer once, as main does: an 800 x 600 window with a GL 3.3 core
// context, the camera, then the renderer, working in a scratch copy of Shader/.
class RendererConstruction : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(GlTestContext::ensure(kWidth, kHeight));

        // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable array rather
        // than a string literal; it returns null when it cannot create the directory.
        char pattern[] = "/tmp/render_construction_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        fs::copy(fs::path(GAME_SOURCE_DIR) / "Shader", dir_ / "Shader", fs::copy_options::recursive);
        // The lens flare's bitmaps, as the build stages them.
        fs::copy(fs::path(GAME_RUN_DIR) / "Textures", dir_ / "Textures", fs::copy_options::recursive);
        // The renderer opens its shaders by relative paths, "Shader/..." as the console lines
        // show. The working directory therefore points at the scratch copy during construction and
        // is restored afterwards.
        const fs::path oldDir = fs::current_path();
        fs::current_path(dir_);

        // These globals are set before the camera and renderer are built, so construction sees the
        // 800 x 600 window.
        g_windowWidth = kWidth;
        g_windowHeight = kHeight;
        g_camera = new Camera();
        std::ostringstream out;
        // Only the constructor's output goes to the string stream. The old buffer is put back at
        // once, so console_ holds exactly what construction printed.
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        renderer_ = new Renderer();
        std::cout.rdbuf(old);
        console_ = out.str();

        // The directory is deleted, but dir_ keeps its path, because the first test expects the
        // constructor to have printed it.
        fs::current_path(oldDir);
        fs::remove_all(dir_);
    }

    static fs::path dir_;
    static Renderer* renderer_;
    static std::string console_;
};

fs::path RendererConstruction::dir_;
Renderer* RendererConstruction::renderer_ = nullptr;
std::string RendererConstruction::console_;

TEST_F(RendererConstruction, ConsoleShowsDirectoryShadersAndFramebuffer)
{
    ASSERT_NE(nullptr, renderer_);
    // The first line printed is the working directory at construction, which is the scratch
    // directory.
    std::string expected = dir_.string() + "\n";
    const char* const files[] = {
        "vertexShader.vert",    "fragmentShader.frag",      "vertexShader.vert", "phongShader.frag",
        "vertexShader.vert",    "lambertShader.frag",       "vertexPik.vert",    "pickColor.frag",
        "vertexShadowMap.vert", "fragShadowMap.frag",       "simpleShaderMap.vert",
        "simpleShaderMapFrag.frag", "LensFlare.vert",       "LensFlare.frag",    "text.vert",
        "text.frag",
    };
    // vertexShader.vert appears once for each program that uses it, so both the repeats and the
    // order must match the constructor.
    for (const char* f : files) expected += std::string("Loaded: Shader/") + f + "\n";
    // No line break after the framebuffer message.
    expected += "Loaded all shaders\nbound FBO!";
    EXPECT_EQ(expected, console_);
}

TEST_F(RendererConstruction, ShadowMatrixTakesWorldToTheLightsMap)
{
    ASSERT_NE(nullptr, renderer_);
    const glm::vec3 light(0.0f, 25.0f, 60.0f);
    const glm::vec3 target(2.0f, 2.0f, 30.0f);
    EXPECT_EQ(light, renderer_->lightPosition);
    // The matrix is column-major, so its last column (0.5, 0.5, 0.5, 1) is the translation. It
    // maps clip range -1..1 to 0..1; for example, x = -1 gives 0.5 * -1 + 0.5 = 0.
    const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f);
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 100.0f);
    const glm::mat4 view = glm::lookAt(light, target, glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(projection, renderer_->lightProjection);
    EXPECT_EQ(view, renderer_->lightView);
    EXPECT_EQ(bias * projection * view, renderer_->shadowMatrix);

    // Applies the shadow matrix and divides by w. Inside the light's frustum, x and y land in 0..1
    // as map coordinates and z is depth.
    auto toMap = [&](const glm::vec3& world) {
        const glm::vec4 p = renderer_->shadowMatrix * glm::vec4(world, 1.0f);
        return glm::vec3(p) / p.w;
    };
    const glm::vec3 axis = glm::normalize(target - light);
    // The light's aim point is the middle of the map.
    const glm::vec3 middle = toMap(target);
    EXPECT_NEAR(0.5f, middle.x, 1e-5f);
    EXPECT_NEAR(0.5f, middle.y, 1e-5f);
    // Depth runs from 0 at the near plane to 1 at the far plane.
    EXPECT_NEAR(0.0f, toMap(light + axis * 1.0f).z, 1e-4f);
    // With near 1 and far 100, points 1 and 100 units along the light's axis fall on the near and
    // far planes.
    EXPECT_NEAR(1.0f, toMap(light + axis * 100.0f).z, 1e-4f);
    // The light's up is world -y: higher points lie lower in the map.
    EXPECT_LT(toMap(target + glm::vec3(0.0f, 3.0f, 0.0f)).y, middle.y);
}

TEST_F(RendererConstruction, CameraProjectionAndViewportFollowTheWindow)
{
    ASSERT_NE(nullptr, renderer_);
    EXPECT_EQ(g_camera, renderer_->camera);
    const glm::mat4& p = g_camera->projection;
    EXPECT_EQ(glm::perspective(glm::radians(45.0f), 800.0f / 600.0f, 1.0f, 5000.0f), p);
    // Aspect 4:3, not the 1 an integer division would give.
    EXPECT_NEAR(800.0 / 600.0, p[1][1] / p[0][0], 1e-6);
    EXPECT_EQ(kWidth, renderer_->width);
    EXPECT_EQ(kHeight, renderer_->height);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(0, viewport[1]);
    EXPECT_EQ(kWidth, viewport[2]);
    EXPECT_EQ(kHeight, viewport[3]);
}

TEST_F(RendererConstruction, ShadowMapIsADepthCompareTextureOnItsOwnFramebuffer)
{
    ASSERT_NE(nullptr, renderer_);
    ASSERT_NE(0u, renderer_->shadowTexture);
    ASSERT_NE(0u, renderer_->shadowFramebuffer);
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    // Construction has to leave the default framebuffer bound, so the first frame draws to the
    // window.
    EXPECT_EQ(0, binding);
    // The lens flare loads its bitmaps after the shadow map; the depth texture is
    // not left bound for them.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_NE(static_cast<GLint>(renderer_->shadowTexture), binding);

    glBindTexture(GL_TEXTURE_2D, renderer_->shadowTexture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(4096, value);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &value);
    EXPECT_EQ(4096, value);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &value);
    EXPECT_GT(value, 0);
    // Compare mode makes a shadow sampler return the result of testing a reference depth against
    // the stored depth, not the raw depth. Clamping keeps lookups just outside 0..1 from wrapping
    // to the far edge.
    const struct {
        GLenum name;
        GLint expected;
    } parameters[] = {
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
        {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
        {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE},
        {GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL},
    };
    for (const auto& p : parameters) {
        glGetTexParameteriv(GL_TEXTURE_2D, p.name, &value);
        // On failure, the message shows the parameter's enum in hex.
        EXPECT_EQ(p.expected, value) << std::hex << p.name;
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, renderer_->shadowFramebuffer);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &value);
    EXPECT_EQ(static_cast<GLint>(renderer_->shadowTexture), value);
    // A depth-only framebuffer needs its draw and read buffers set to GL_NONE. Otherwise they name
    // a colour attachment that has no image, and the framebuffer is incomplete.
    glGetIntegerv(GL_DRAW_BUFFER, &value);
    EXPECT_EQ(GL_NONE, value);
    glGetIntegerv(GL_READ_BUFFER, &value);
    EXPECT_EQ(GL_NONE, value);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // This picks up any GL error flag still pending, including one raised during construction.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

TEST_F(RendererConstruction, StartStateForTheFirstFrame)
{
    ASSERT_NE(nullptr, renderer_);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint value = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(GL_BACK, value);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(GL_CCW, value);

    EXPECT_NE(nullptr, renderer_->shaderManager);
    EXPECT_NE(nullptr, renderer_->frustum);
    EXPECT_TRUE(renderer_->activeModels.empty());
    // No filter change is pending, though sampling already reads bilinear.
    EXPECT_FALSE(renderer_->filterDirty);
    EXPECT_EQ(0, renderer_->mipmapMode);
    EXPECT_EQ(1, renderer_->sampling);
}

TEST(LensFlareBitmapPath, JoinsWithThisPlatformsSeparator)
{
    // Parts are joined with '/', and a root base of "/" does not produce a doubled separator.
    EXPECT_EQ("/games/cell/Textures/Flare1.bmp", lensFlareBitmapPath("/games/cell", "Flare1.bmp"));
    EXPECT_EQ("/Textures/SunLight.bmp", lensFlareBitmapPath("/", "SunLight.bmp"));
}

} // namespace
