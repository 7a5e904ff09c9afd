// The game's GLSL sources, drawn for real: the names each pass sets are live in
// its program, and the pictures they make are the ones the passes rely on.
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "render/Renderer.h"
#include "tests/GlTestContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 64;  // square window, so the light's own projection fits it

class ShaderSources : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(GlTestContext::ensure(kSize, kSize));

        // The real sources, read in place.
        const fs::path oldDir = fs::current_path();
        fs::current_path(GAME_SOURCE_DIR);
        g_windowWidth = kSize;
        g_windowHeight = kSize;
        g_camera = new Camera();
        std::ostringstream quiet;
        std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
        renderer_ = new Renderer();
        std::cout.rdbuf(old);
        fs::current_path(oldDir);

        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &positions_);
        glGenBuffers(1, &normals_);
        glGenBuffers(1, &uvs_);

        // 1 x 1 white texture for the textured programs.
        const unsigned char white[4] = {255, 255, 255, 255};
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }

    void SetUp() override
    {
        ASSERT_NE(nullptr, renderer_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    ShaderProgram program(ShaderKind kind) { return renderer_->shaderManager->getProgram(kind); }

    // A square from (-s, -s) to (s, s) at z = 0, facing +z, two triangles.
    static void loadSquare(float s)
    {
        const float p[] = {-s, -s, 0, s, -s, 0, s, s, 0, -s, -s, 0, s, s, 0, -s, s, 0};
        const float n[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        const float t[] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
        loadSquare(p, n, t);
    }
    static void loadSquare(const float* p, const float* n, const float* t)
    {
        glBindBuffer(GL_ARRAY_BUFFER, positions_);
        glBufferData(GL_ARRAY_BUFFER, 18 * sizeof(float), p, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, normals_);
        glBufferData(GL_ARRAY_BUFFER, 18 * sizeof(float), n, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, uvs_);
        glBufferData(GL_ARRAY_BUFFER, 12 * sizeof(float), t, GL_STATIC_DRAW);
    }

    static void attribute(GLint location, GLuint buffer, int components)
    {
        if (location < 0) return;
        glEnableVertexAttribArray(location);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
    }

    static void drawSquare(const ShaderProgram& p)
    {
        attribute(p.vertexPositionLoc, positions_, 3);
        attribute(p.vertexNormalLoc, normals_, 3);
        attribute(p.vertexTexCoordLoc, uvs_, 2);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        for (GLint loc : {p.vertexPositionLoc, p.vertexNormalLoc, p.vertexTexCoordLoc})
            if (loc >= 0) glDisableVertexAttribArray(loc);
    }

    static glm::u8vec3 pixel(int x, int y)
    {
        unsigned char rgb[3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }

    static void setMatrices(const ShaderProgram& p, const glm::mat4& model, const glm::mat4& view,
                            const glm::mat4& projection)
    {
        const glm::mat4 mv = view * model;
        const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
        glUniformMatrix4fv(p.mvMatrixLoc, 1, GL_FALSE, glm::value_ptr(mv));
        glUniformMatrix4fv(p.modelMatrixLoc, 1, GL_FALSE, glm::value_ptr(model));
        glUniformMatrix4fv(p.projectionMatrixLoc, 1, GL_FALSE, glm::value_ptr(projection));
        glUniformMatrix3fv(p.normalMatrixLoc, 1, GL_FALSE, glm::value_ptr(normal));
    }

    static Renderer* renderer_;
    static GLuint vao_, positions_, normals_, uvs_, white_;
};

Renderer* ShaderSources::renderer_ = nullptr;
GLuint ShaderSources::vao_ = 0, ShaderSources::positions_ = 0, ShaderSources::normals_ = 0,
       ShaderSources::uvs_ = 0, ShaderSources::white_ = 0;

using Loc = GLint ShaderProgram::*;

TEST_F(ShaderSources, EveryNameAPassSetsIsLive)
{
    const struct {
        ShaderKind kind;
        const char* name;
        std::vector<Loc> used;
    } programs[] = {
        {ShaderKind::Default, "Default", {&ShaderProgram::vertexPositionLoc}},
        {ShaderKind::Text, "Text", {&ShaderProgram::vertexPositionLoc}},
        {ShaderKind::Phong, "Phong",
         {&ShaderProgram::ambientColorLoc, &ShaderProgram::diffuseColorLoc,
          &ShaderProgram::specColorLoc, &ShaderProgram::lightPositionLoc,
          &ShaderProgram::mvMatrixLoc, &ShaderProgram::modelMatrixLoc,
          &ShaderProgram::projectionMatrixLoc, &ShaderProgram::normalMatrixLoc,
          &ShaderProgram::vertexPositionLoc, &ShaderProgram::vertexNormalLoc}},
        {ShaderKind::Lambert, "Lambert",
         {&ShaderProgram::ambientColorLoc, &ShaderProgram::diffuseColorLoc,
          &ShaderProgram::lightPositionLoc, &ShaderProgram::mvMatrixLoc,
          &ShaderProgram::modelMatrixLoc, &ShaderProgram::projectionMatrixLoc,
          &ShaderProgram::normalMatrixLoc, &ShaderProgram::vertexPositionLoc,
          &ShaderProgram::vertexNormalLoc}},
        {ShaderKind::ShadowMapped, "ShadowMapped",
         {&ShaderProgram::ambientColorLoc, &ShaderProgram::diffuseColorLoc,
          &ShaderProgram::specColorLoc, &ShaderProgram::lightPositionLoc,
          &ShaderProgram::mvMatrixLoc, &ShaderProgram::projectionMatrixLoc,
          &ShaderProgram::normalMatrixLoc, &ShaderProgram::modelMatrixLoc,
          &ShaderProgram::tex_matLoc, &ShaderProgram::texSampler2DLoc,
          &ShaderProgram::shadow_mapLoc, &ShaderProgram::vertexPositionLoc,
          &ShaderProgram::vertexTexCoordLoc, &ShaderProgram::vertexNormalLoc}},
        {ShaderKind::PickColor, "PickColor",
         {&ShaderProgram::mvMatrixLoc, &ShaderProgram::projectionMatrixLoc,
          &ShaderProgram::incolorLoc, &ShaderProgram::vertexPositionLoc}},
        {ShaderKind::ShadowDepth, "ShadowDepth",
         {&ShaderProgram::mvMatrixLoc, &ShaderProgram::projectionMatrixLoc,
          &ShaderProgram::vertexPositionLoc}},
        {ShaderKind::LensFlare, "LensFlare",
         {&ShaderProgram::mvpMatrixLoc, &ShaderProgram::BrightnessLoc,
          &ShaderProgram::LensFlareTextureLoc, &ShaderProgram::vertexPositionLoc,
          &ShaderProgram::vertexTexCoordLoc}},
    };
    for (const auto& entry : programs) {
        SCOPED_TRACE(entry.name);
        const ShaderProgram p = program(entry.kind);
        GLint linked = GL_FALSE;
        glGetProgramiv(p.program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(GL_TRUE, linked);
        for (std::size_t i = 0; i < entry.used.size(); ++i)
            EXPECT_NE(-1, p.*entry.used[i]) << "location " << i;
    }
}

TEST_F(ShaderSources, PickingColourReadsBackExactly)
{
    const ShaderProgram p = program(ShaderKind::PickColor);
    loadSquare(1.0f);
    glUseProgram(p.program);
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(p.mvMatrixLoc, 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(p.projectionMatrixLoc, 1, GL_FALSE, glm::value_ptr(identity));
    // Every value of every channel: picking tells meshes apart by them all.
    for (int k = 0; k < 256; ++k) {
        const glm::u8vec3 c(k, 255 - k, (k * 7) % 256);
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float sent[3] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
        glUniform3fv(p.incolorLoc, 1, sent);
        drawSquare(p);
        ASSERT_EQ(c, pixel(kSize / 2, kSize / 2));
        // Read back as floats and scaled as picking compares them.
        float read[3] = {};
        glReadPixels(3, 5, 1, 1, GL_RGB, GL_FLOAT, read);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(static_cast<int>(c[i] / 255.0 * 10000.0), static_cast<int>(read[i] * 10000.0))
                << i;
    }
}

// Lit squares at the origin facing +z, seen from (0, 0, 5): the colours the
// material programs give for a light straight ahead and for one edge-on.
TEST_F(ShaderSources, MaterialProgramsLightTheirColours)
{
    loadSquare(1.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, 5), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1.0f, 1.0f, 100.0f);
    const glm::vec4 ambient(0.1f, 0.1f, 0.1f, 1.0f), diffuse(0.3f, 0.2f, 0.1f, 1.0f),
        specular(0.4f, 0.5f, 0.6f, 1.0f);
    const struct {
        const char* what;
        ShaderKind kind;
        glm::vec3 light;
        glm::vec3 expected;
    } cases[] = {
        {"Lambert, light ahead", ShaderKind::Lambert, {0, 0, 10}, {0.4f, 0.3f, 0.2f}},
        {"Lambert, light edge-on", ShaderKind::Lambert, {1000, 0, 0}, {0.1f, 0.1f, 0.1f}},
        {"Lambert, light behind", ShaderKind::Lambert, {0, 0, -10}, {0.1f, 0.1f, 0.1f}},
        // The eye sits on the mirror direction: the full highlight is added.
        {"Phong, light ahead", ShaderKind::Phong, {0, 0, 10}, {0.8f, 0.8f, 0.8f}},
        {"Phong, light behind", ShaderKind::Phong, {0, 0, -10}, {0.1f, 0.1f, 0.1f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ShaderProgram p = program(c.kind);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(p.program);
        glUniform4fv(p.ambientColorLoc, 1, glm::value_ptr(ambient));
        glUniform4fv(p.diffuseColorLoc, 1, glm::value_ptr(diffuse));
        if (c.kind == ShaderKind::Phong) glUniform4fv(p.specColorLoc, 1, glm::value_ptr(specular));
        glUniform3fv(p.lightPositionLoc, 1, glm::value_ptr(c.light));
        setMatrices(p, glm::mat4(1.0f), view, projection);
        drawSquare(p);
        const glm::u8vec3 got = pixel(kSize / 2, kSize / 2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.expected[k] * 255.0f, got[k], 3.0f) << k;
    }
}

// A small square halfway between the light and a large one casts its shadow on
// it: the shadow map is written as the depth pass writes it and read back
// through the renderer's shadow matrix.
TEST_F(ShaderSources, ShadowMappedProgramDarkensWhatTheLightCannotSee)
{
    const glm::mat4 lightView = renderer_->lightView;
    const glm::mat4 lightProjection = renderer_->lightProjection;
    // Both squares are given in the light's eye space and carried to the world
    // by the model matrix.
    const glm::mat4 model = glm::inverse(lightView);
    const glm::mat4 receiver = model * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -30));
    const glm::mat4 blocker = model * glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, -15));

    // Depth pass, as each frame does it.
    const ShaderProgram depth = program(ShaderKind::ShadowDepth);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer_->shadowFramebuffer);
    glViewport(0, 0, 4096, 4096);
    glClear(GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.1f, 4.0f);
    glDisable(GL_CULL_FACE);  // single squares, not closed meshes
    glUseProgram(depth.program);
    glUniformMatrix4fv(depth.projectionMatrixLoc, 1, GL_FALSE, glm::value_ptr(lightProjection));
    for (const auto& [m, half] : {std::pair{receiver, 20.0f}, std::pair{blocker, 5.0f}}) {
        loadSquare(half);
        const glm::mat4 mv = lightView * m;
        glUniformMatrix4fv(depth.mvMatrixLoc, 1, GL_FALSE, glm::value_ptr(mv));
        drawSquare(depth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, kSize, kSize);

    // Colour pass of the receiver alone, seen from the light itself: the blocker
    // covers x 0..20, y -10..10 of the receiver, which is NDC x 0..2/3, y -1/3..1/3.
    const ShaderProgram p = program(ShaderKind::ShadowMapped);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(p.program);
    const glm::vec4 ambient(0.2f, 0.2f, 0.2f, 1.0f), white(1.0f);
    glUniform4fv(p.ambientColorLoc, 1, glm::value_ptr(ambient));
    glUniform4fv(p.diffuseColorLoc, 1, glm::value_ptr(white));
    glUniform4fv(p.specColorLoc, 1, glm::value_ptr(white));
    glUniform3fv(p.lightPositionLoc, 1, glm::value_ptr(renderer_->lightPosition));
    setMatrices(p, receiver, lightView, lightProjection);
    glUniformMatrix4fv(p.tex_matLoc, 1, GL_FALSE, glm::value_ptr(renderer_->shadowMatrix));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, white_);
    glUniform1i(p.texSampler2DLoc, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, renderer_->shadowTexture);
    glUniform1i(p.shadow_mapLoc, 0);
    loadSquare(20.0f);
    drawSquare(p);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());

    auto at = [](float ndcX, float ndcY) {
        return pixel(static_cast<int>((ndcX + 1.0f) * 0.5f * kSize),
                     static_cast<int>((ndcY + 1.0f) * 0.5f * kSize));
    };
    const glm::u8vec3 shadowed = at(0.33f, 0.0f);
    const glm::u8vec3 lit = at(-0.33f, 0.0f);
    const glm::u8vec3 litBelow = at(0.33f, -0.6f);
    // In shadow only the ambient part is left, 0.2 of the white texture.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(51, shadowed[k], 3) << k;
        EXPECT_GT(lit[k], 180) << k;
        EXPECT_GT(litBelow[k], 180) << k;
    }
}

// The sun and its flares are drawn once for every mesh of a level, 31 to 47
// times a frame, and the blending compounds the draws. What a frame's draws
// add up to: nothing at brightness 0, more with more brightness, nearly white
// looking straight at the sun, and off that line a clear glow short of white
// that the level's mesh count shifts only a little.
TEST_F(ShaderSources, LensFlareDrawsOfAFrameAddUpToItsTextureScaledByBrightness)
{
    const ShaderProgram p = program(ShaderKind::LensFlare);
    loadSquare(1.0f);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glUseProgram(p.program);
    const glm::mat4 identity(1.0f);
    glUniformMatrix4fv(p.mvpMatrixLoc, 1, GL_FALSE, glm::value_ptr(identity));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, white_);
    glUniform1i(p.LensFlareTextureLoc, 0);

    // Red over a 4 x 4 patch in the middle, after the draws on a black sky:
    // the patch takes in every step of a fixed dither pattern.
    auto frameSum = [&](float b, int draws) {
        glClear(GL_COLOR_BUFFER_BIT);
        const glm::vec4 brightness(b, b, b, 1.0f);
        glUniform4fv(p.BrightnessLoc, 1, glm::value_ptr(brightness));
        for (int i = 0; i < draws; ++i) drawSquare(p);
        unsigned char rgb[4 * 4 * 3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(kSize / 2, kSize / 2, 4, 4, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        double sum = 0;
        for (int i = 0; i < 16; ++i) sum += rgb[3 * i];
        return sum / 16;
    };

    for (int draws : {31, 46, 47}) {
        SCOPED_TRACE(testing::Message() << draws << " draws");
        EXPECT_EQ(0.0, frameSum(0.0f, draws));
        double previous = 0;
        for (float b : {0.00128f, 0.0314f, 0.08192f}) {  // t^2 0.5 and 0.852, and t = 1
            SCOPED_TRACE(b);
            const double got = frameSum(b, draws);
            EXPECT_GT(got, previous + 5);
            previous = got;
        }
        EXPECT_GT(previous, 220.0);  // looking straight at the sun
        const double offLine = frameSum(0.0314f, draws);
        EXPECT_GT(offLine, 100.0);
        EXPECT_LT(offLine, 240.0);
    }
    EXPECT_LT(frameSum(0.0314f, 47), frameSum(0.0314f, 31) * 1.4);
    EXPECT_LT(frameSum(0.0314f, 1), frameSum(0.0314f, 31) / 10);  // one draw adds a share only

    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_DEPTH_TEST);
}

} // namespace
