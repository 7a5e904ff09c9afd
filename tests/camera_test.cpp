/*
 * Checks Camera's pose arithmetic and the level table. Yaw wraps with one ±360 correction, pitch
 * clamps to ±90, and viewMatrix derives the target from yaw and pitch. Slides step along fixed
 * world axes, yawQuadrant buckets yaw with half-degree dead bands, and setLevelPose reads the
 * global g_currentLevel after initLevels. Each case builds a fresh Camera, so it starts from the
 * default pose at (0, 9, 20) with yaw 270.
 */
#include "app/Camera.h"
#include "app/Levels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct YawCase {
    float start, delta, expected;
};

TEST(CameraTest, YawWrapsOnceEachWay)
{
    // Worked sums: 357 + 5 = 362 becomes 2. 10 + 720 = 730 loses only one 360 and leaves 370. 10 -
    // 400 = -390 gains one 360 and gives -30.
    const YawCase cases[] = {
        {357.0f, 5.0f, 2.0f},    {2.0f, -5.0f, 357.0f},  {3.0f, -3.0f, 0.0f},
        {357.0f, 3.0f, 0.0f},    // 360 wraps to exactly 0
        {10.0f, 720.0f, 370.0f}, // one correction only
        {10.0f, -400.0f, -30.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.delta);
        Camera cam;
        cam.yaw = c.start;
        cam.addYaw(c.delta);
        // Exact float comparison holds because every start, delta and result here is exactly
        // representable.
        EXPECT_EQ(c.expected, cam.yaw);
    }
}

TEST(CameraTest, PitchIsClamped)
{
    Camera cam;
    cam.pitch = 85.0f;
    cam.addPitch(10.0f);
    EXPECT_EQ(90.0f, cam.pitch);
    cam.pitch = -85.0f;
    cam.addPitch(-10.0f);
    EXPECT_EQ(-90.0f, cam.pitch);
    cam.pitch = 10.0f;
    cam.addPitch(5.0f);
    EXPECT_EQ(15.0f, cam.pitch);
}

TEST(CameraTest, ResetPoseLooksAlongMinusZWithSinglePrecisionCosine)
{
    Camera cam;
    EXPECT_EQ(glm::vec4(0, 9, 20, 1), cam.position);
    EXPECT_EQ(glm::vec4(0, 9, 20, 1), cam.savedPosition);
    EXPECT_EQ(270.0f, cam.yaw);
    EXPECT_EQ(0.0f, cam.pitch);
    EXPECT_EQ(glm::mat4(1.0f), cam.projection);

    const glm::mat4 view = cam.viewMatrix();
    // The target sits one unit ahead along -z (z 20 to 19). Its x is cos(270°) in float, which is
    // tiny but not zero, so it is compared approximately.
    EXPECT_FLOAT_EQ(1.1924881e-08f, cam.target.x);
    EXPECT_EQ(9.0f, cam.target.y);
    EXPECT_EQ(19.0f, cam.target.z);
    EXPECT_EQ(1.0f, cam.target.w);
    // The eye maps to the origin and the target onto -z.
    const glm::vec4 eye = view * glm::vec4(0, 9, 20, 1);
    EXPECT_NEAR(0.0f, glm::length(glm::vec3(eye)), 1e-5f);
    const glm::vec4 ahead = view * glm::vec4(0, 9, 19, 1);
    EXPECT_NEAR(-1.0f, ahead.z, 1e-5f);
}

TEST(CameraTest, PitchRaisesTargetWithoutShorteningIt)
{
    Camera cam;
    cam.pitch = 90.0f;
    cam.viewMatrix();
    // At pitch 90, y rises by a full unit while z still moves from 20 to 19. The forward offset is
    // therefore not scaled down by the pitch.
    EXPECT_NEAR(10.0f, cam.target.y, 1e-6f);
    EXPECT_NEAR(19.0f, cam.target.z, 1e-6f);
}

TEST(CameraTest, StrafeAndSlides)
{
    Camera cam;
    cam.strafe(1.0f);
    EXPECT_FLOAT_EQ(1.0f, cam.position.x);
    EXPECT_NEAR(20.0f, cam.position.z, 1e-6f);

    // Slides step along fixed world axes whatever the yaw.
    for (float yaw : {0.0f, 45.0f, 135.0f, 270.0f, 300.0f}) {
        SCOPED_TRACE(yaw);
        Camera c;
        c.yaw = yaw;
        c.slideForward(2.0f);
        EXPECT_FLOAT_EQ(18.0f, c.position.z);
        EXPECT_NEAR(0.0f, c.position.x, 1e-6f);
        c.slideStrafe(2.0f);
        EXPECT_FLOAT_EQ(2.0f, c.position.x);
        EXPECT_NEAR(18.0f, c.position.z, 1e-6f);
    }
}

TEST(CameraTest, YawQuadrantHasDeadBands)
{
    const struct {
        float yaw;
        int quadrant;
    } cases[] = {
        {0.0f, 0},   {0.5f, 0},   {90.0f, 0},  {180.5f, 0}, {269.5f, 0}, {270.0f, 0},
        {359.5f, 0}, {180.6f, 1}, {225.0f, 1}, {300.0f, 2}, {45.0f, 4},  {135.0f, 3},
        {89.6f, 0},  {90.6f, 3},  {270.6f, 2}, {0.6f, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaw);
        Camera cam;
        cam.yaw = c.yaw;
        // Cases within half a degree of 0, 90, 180 or 270 give 0. 0.6 already falls outside that
        // band and gives 4.
        EXPECT_EQ(c.quadrant, cam.yawQuadrant());
    }
}

TEST(CameraTest, SavedPoseRoundTrips)
{
    Camera cam;
    cam.position = glm::vec4(1, 2, 3, 1);
    cam.yaw = 12.0f;
    cam.pitch = -7.0f;
    cam.savePose();
    cam.position = glm::vec4(9, 9, 9, 1);
    cam.yaw = 100.0f;
    cam.pitch = 30.0f;
    cam.restorePose();
    EXPECT_EQ(glm::vec4(1, 2, 3, 1), cam.position);
    EXPECT_EQ(12.0f, cam.yaw);
    EXPECT_EQ(-7.0f, cam.pitch);
}

TEST(CameraTest, LevelPoses)
{
    initLevels();
    const struct {
        int level;
        glm::vec4 position;
        float yaw, pitch;
    } cases[] = {
        {0, {45, 60, 80, 1}, 240.0f, -30.0f},
        {1, {75, 110, 100, 1}, 230.0f, -40.0f},
        {2, {0, 9, 20, 1}, 270.0f, 0.0f},  // unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Camera cam;
        g_currentLevel = c.level;
        // setLevelPose takes its pose from g_currentLevel. Level 2 keeps the default pose.
        cam.setLevelPose();
        EXPECT_EQ(c.position, cam.position);
        EXPECT_EQ(c.yaw, cam.yaw);
        EXPECT_EQ(c.pitch, cam.pitch);
        // savedPosition stays at the default for every level, so setLevelPose does not overwrite
        // the saved pose.
        EXPECT_EQ(glm::vec4(0, 9, 20, 1), cam.savedPosition);
    }
    // Puts the global back so later tests start at level 0.
    g_currentLevel = 0;
}

TEST(LevelTableTest, InitialTable)
{
    initLevels();
    EXPECT_EQ(3, g_levelCount);
    EXPECT_EQ(0, g_currentLevel);
    ASSERT_EQ(3u, g_levelObjectIds.size());
    // Each row holds nine entries, padded with -1.
    EXPECT_EQ((std::vector<int>{5, 6, 36, 37, -1, -1, -1, -1, -1}), g_levelObjectIds[0]);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6, 7, 10, 11, 12}), g_levelObjectIds[1]);
    EXPECT_EQ((std::vector<int>{1, -1, -1, -1, -1, -1, -1, -1, -1}), g_levelObjectIds[2]);
}

} // namespace
