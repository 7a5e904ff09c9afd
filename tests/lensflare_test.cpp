// The sun and lens flares: brightness, where the flares go and when they
// show, the bitmap loader's failures, and the GL state a draw leaves behind.
#include "app/Camera.h"
#include "render/LensFlare.h"
#include "render/ShaderManager.h"
#include "tests/GlTestContext.h"
#include "tests/ScratchFiles.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the colour passes hand the lens flare (the light is at x 0, y 25).
const glm::vec3 kSun(0.0f, 25.0f, kSunZ);
// A square sun: both half sizes are kSunSize.
const glm::vec2 kSunSquare(kSunSize);

// Builds the view with lookAt and +y up, then takes the layout with a white colour and the game's
// sun, flare size and distance factor; only the eye, the target and the sun vary between tests.
LensFlareLayout layoutFor(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& sun = kSun)
{
    const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    return computeLensFlareLayout(view, eye, target, glm::vec3(1.0f), sun, kSunSquare, kFlareSize,
                                  kFlareDistanceFactor);
}

// The worked values fit 0.08192 × t²⁶ divided by the scale: 0.5⁶ = 1/64 gives 0.00128, and a scale
// of 4 gives 0.02048. Scales of 1 or below all give the unscaled value.
TEST(LensFlareBrightness, WorkedValues)
{
    struct Case {
        float tSquared, scale, expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.08192f},  // looking straight at the sun
        {0.5f, 1.0f, 0.00128f},
        {0.0f, 1.0f, 0.0f},
        {1.0f, 0.0f, 0.08192f},  // the scale never drops below 1
        {1.0f, -5.0f, 0.08192f},
        {1.0f, 4.0f, 0.02048f},  // a far camera divides it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t2 " << c.tSquared << " scale " << c.scale);
        // The tolerance is relative, plus 1e-9 so that the expected 0 can still match.
        EXPECT_NEAR(flareBrightness(c.tSquared, c.scale), c.expected, c.expected * 1e-5f + 1e-9f);
    }
}

TEST(LensFlareLayout, BrightnessColourFollowsTheView)
{
    // t = 1: looking from the origin straight along the sun direction; no flares then.
    const LensFlareLayout straight = layoutFor(glm::vec3(0.0f), glm::normalize(kSun));
    EXPECT_NEAR(straight.t, 1.0f, 1e-6f);
    EXPECT_NEAR(straight.brightnessColour.r, 0.08192f, 1e-5f);
    EXPECT_NEAR(straight.brightnessColour.g, 0.08192f, 1e-5f);
    EXPECT_NEAR(straight.brightnessColour.b, 0.08192f, 1e-5f);
    EXPECT_EQ(straight.brightnessColour.a, 1.0f);
    EXPECT_FALSE(straight.flaresVisible);

    // t = 0: the look-at point at right angles to the sun.
    const LensFlareLayout across = layoutFor(glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(across.t, 0.0f);
    EXPECT_EQ(across.brightnessColour, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(across.flaresVisible);
}

// From the origin along +z, t = 12/13 is the z part of the unit direction to the sun at (0, 25,
// kSunZ), so kSunZ is 60 and t² = 144/169 ≈ 0.852, which gives a brightness of 0.08192 × 0.852⁶ ≈
// 0.0314. The flares all lie on the z axis, at the listed distances, sizes and texture slots, and
// the sun uses slot 4.
TEST(LensFlareLayout, CameraAtOriginLookingAlongZ)
{
    const LensFlareLayout layout = layoutFor(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(layout.t, 12.0f / 13.0f, 1e-6f);
    EXPECT_NEAR(layout.tSquared, 0.852f, 1e-3f);
    EXPECT_NEAR(layout.brightness, 0.0314f, 1e-4f);
    EXPECT_EQ(layout.sun.centre, kSun);
    EXPECT_EQ(layout.sun.halfSize, kSunSquare);
    EXPECT_EQ(layout.sun.slot, 4);
    ASSERT_TRUE(layout.flaresVisible);

    const float centres[4] = {60.28f, 29.17f, 55.38f, 1.85f};
    const float halfSizes[4] = {2.5f, 1.0f, 1.5f, 0.5f};
    const int slots[4] = {0, 0, 3, 0};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k + 1);
        const FlareSquare& flare = layout.flares[k];
        EXPECT_NEAR(flare.centre.x, 0.0f, 1e-4f);
        EXPECT_NEAR(flare.centre.y, 0.0f, 1e-4f);
        EXPECT_NEAR(flare.centre.z, centres[k], 0.01f);
        EXPECT_FLOAT_EQ(flare.halfSize.x, halfSizes[k]);
        EXPECT_FLOAT_EQ(flare.halfSize.y, halfSizes[k]);
        EXPECT_EQ(flare.slot, slots[k]);
    }
}

TEST(LensFlareLayout, FlaresOnlyInsideTheWindow)
{
    // The look-at point at angle a from the sun direction (in the y-z plane) gives t = cos(a).
    const glm::vec3 sun(0.0f, 0.0f, 60.0f);
    // A unit look direction (0, s, t) against a sun on the +z axis makes t the cosine of the angle
    // between them.
    auto atCosine = [&](double t) {
        const double s = std::sqrt(std::max(0.0, 1.0 - t * t));
        return layoutFor(glm::vec3(0.0f), glm::vec3(0.0f, float(s), float(t)), sun);
    };
    struct Case {
        const char* name;
        double t;
        bool flares;
    };
    // Flares show only while t² lies strictly between 0.51 and 0.999; zero and negative t never
    // show them.
    const Case cases[] = {
        {"t = 1", 1.0, false},
        {"t2 above 0.999", std::sqrt(0.9995), false},
        {"t2 just below 0.999", std::sqrt(0.998), true},
        {"t2 0.852", 12.0 / 13.0, true},
        {"t2 just above 0.51", std::sqrt(0.52), true},
        {"t2 below 0.51", std::sqrt(0.50), false},
        {"t = 0", 0.0, false},
        {"t = -0.8", -0.8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(atCosine(c.t).flaresVisible, c.flares);
    }
}

// flaresShown takes t and t² apart, so a t of 0 or below refuses the flares even when its t² of
// 0.64 lies inside the window.
TEST(LensFlareLayout, BoundsOfTheFlareWindowAreStrict)
{
    struct Case {
        float t, tSquared;
        bool shown;
    };
    const Case cases[] = {
        {0.714f, 0.51f, false},  // exactly 0.51
        {0.715f, 0.5113f, true},
        {0.9994f, 0.999f, false},  // exactly 0.999
        {0.9995f, 0.9990f + 1e-4f, false},
        {0.9994f, 0.9989f, true},
        {-0.8f, 0.64f, false},
        {0.0f, 0.64f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " t2 " << c.tSquared);
        EXPECT_EQ(flaresShown(c.t, c.tSquared), c.shown);
    }
}

// The target moves with the eye, so the view direction is the same from both positions; the sun
// billboard's corner (−1, 1) lands on the same screen point from both, which means the sun is
// placed relative to the camera.
TEST(LensFlareLayout, SunKeepsItsOffsetWhereverTheCameraStands)
{
    const glm::vec3 target(0.0f, 0.0f, 1.0f);
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1.25f, 1.0f, 5000.0f);
    glm::vec4 screen[2];
    const glm::vec3 eyes[2] = {glm::vec3(0.0f), glm::vec3(30.0f, -4.0f, 12.0f)};
    for (int i = 0; i < 2; ++i) {
        const glm::mat4 view = glm::lookAt(eyes[i], eyes[i] + target, glm::vec3(0.0f, 1.0f, 0.0f));
        const LensFlareLayout layout = computeLensFlareLayout(view, eyes[i], eyes[i] + target,
                                                              glm::vec3(1.0f), kSun, kSunSquare,
                                                              kFlareSize, kFlareDistanceFactor);
        const glm::vec4 clip = billboardMatrix(projection, view, glm::inverse(view), layout.sun) *
                               glm::vec4(-1.0f, 1.0f, 0.0f, 1.0f);
        // Dividing by w turns the clip position into screen coordinates.
        screen[i] = clip / clip.w;
    }
    EXPECT_NEAR(screen[0].x, screen[1].x, 1e-4f);
    EXPECT_NEAR(screen[0].y, screen[1].y, 1e-4f);
}

// A 24-bit BMP, 3 x 2: bottom row red, top row blue.
std::string writeSmallBmp()
{
    const std::string path = scratchDir() + "/small.bmp";
    writeBmp(path, 3, 2, [](int, int y) { return y == 1 ? glm::ivec3(255, 0, 0) : glm::ivec3(0, 0, 255); });
    return path;
}

// The game keeps its images for good; a test hands them back.
void release(TextureImage* image)
{
    // Safe on nullptr, so slots that failed to load can be handed in.
    if (!image) return;
    delete[] image->pixels;
    delete image;
}

// Runs f with std::cout captured.
template <class F>
std::string captureOutput(F f)
{
    // Swaps std::cout's buffer for a string stream while f runs, then puts the old buffer back.
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    f();
    std::cout.rdbuf(old);
    return captured.str();
}

TEST(LoadTextureFile, ReadsABitmapBottomRowFirst)
{
    ASSERT_TRUE(GlTestContext::ensure());
    // The LensFlare is made first because its constructor sets up the image library the loader
    // uses.
    LensFlare flare(std::make_shared<ShaderManager>());  // sets DevIL up
    GLuint texture = 0;
    TextureImage* image = loadTextureFile(writeSmallBmp(), texture);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->source, nullptr);
    const unsigned char* p = image->pixels;
    EXPECT_EQ(p[0], 255);  // bottom row, red
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 255);
    // The top row starts 12 bytes into the pixel buffer.
    EXPECT_EQ(p[12 + 2], 255);  // top row, blue
    EXPECT_EQ(p[12 + 0], 0);
    EXPECT_NE(texture, 0u);
    EXPECT_TRUE(glIsTexture(texture));
    release(image);
}

TEST(LoadTextureFile, MissingOrCorruptFileReportsAndLeavesTextureAlone)
{
    ASSERT_TRUE(GlTestContext::ensure());
    LensFlare flare(std::make_shared<ShaderManager>());
    const std::string corrupt = scratchDir() + "/corrupt.bmp";
    std::ofstream(corrupt, std::ios::binary) << "BM this is no bitmap";
    const std::string empty = scratchDir() + "/empty.bmp";
    std::ofstream(empty, std::ios::binary).flush();
    for (const std::string& path : {scratchDir() + "/missing.bmp", corrupt, empty}) {
        SCOPED_TRACE(path);
        // 12345 is an arbitrary non-zero value; finding it unchanged shows that a failed load
        // writes no texture name.
        GLuint texture = 12345;
        TextureImage* image = nullptr;
        const std::string out = captureOutput([&] { image = loadTextureFile(path, texture); });
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(texture, 12345u);
        EXPECT_EQ(out, "Could not load: " + path + "\n");
    }
}

TEST(LensFlareDraw, MissingBitmapsLeaveSlotsEmptyAndDrawingSafe)
{
    ASSERT_TRUE(GlTestContext::ensure());
    auto manager = std::make_shared<ShaderManager>();
    LensFlare flare(manager);
    const std::string good = writeSmallBmp();
    const std::string missing = scratchDir() + "/Flare2-missing.bmp";
    // Slots 1 and 4 get paths that fail; each failure prints its own line, in slot order, and
    // leaves that slot with no image and texture 0 while the others load.
    const std::string out = captureOutput(
        [&] { flare.loadTextures(good, missing, good, good, scratchDir() + "/nosun.bmp"); });
    EXPECT_EQ(out, "Could not load: " + missing + "\nCould not load: " + scratchDir() +
                       "/nosun.bmp\n");
    EXPECT_NE(flare.images[0], nullptr);
    EXPECT_EQ(flare.images[1], nullptr);
    EXPECT_EQ(flare.textures[1], 0u);
    EXPECT_EQ(flare.images[4], nullptr);
    EXPECT_EQ(flare.textures[4], 0u);

    // Whatever the state before, a draw leaves depth test on, back faces culled, no blending.
    Camera camera;
    camera.position = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    camera.yaw = 90.0f;  // looking along +z, towards the sun: sun and flares
    camera.pitch = 0.0f;
    camera.projection = glm::perspective(glm::radians(45.0f), 4.0f / 3.0f, 1.0f, 5000.0f);
    // The opposite of the expected state is set and any pending GL errors are drained, so the
    // checks below see only what the draw itself does.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glCullFace(GL_FRONT);
    while (glGetError() != GL_NO_ERROR) {
    }
    flare.draw(camera, 1.0f, 1.0f, 1.0f, kSun.x, kSun.y, kSun.z, kSunSize, kSunSize, kFlareSize,
               kFlareDistanceFactor);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint cullFace = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    EXPECT_EQ(cullFace, GL_BACK);
    // Starts at 1 so the check fails if the query writes nothing.
    GLint enabled = 1;
    const ShaderProgram program = manager->getProgram(ShaderKind::LensFlare);
    glGetVertexAttribiv(program.vertexPositionLoc, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    for (TextureImage* image : flare.images) release(image);
}

} // namespace
