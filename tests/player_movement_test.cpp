// Walking, jumping, falling, wall slides, beacons and the level change.
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "app/Levels.h"
#include "app/PlayerMovement.h"
#include "grid/LevelGrid.h"
#include "platform/glfw27.h"
#include "render/Renderer.h"
#include "scene/FbxLoader.h"
#include "GlTestContext.h"
#include "OffAxisYaws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class PlayerMovementTest : public testing::Test {
protected:
    void SetUp() override
    {
        initLevels();
        initJumpTables();
        g_levelStarted = false;
        grid = std::make_unique<LevelGrid>(1);
        camera.reset();
        box.localMax = glm::vec3(2.0f, -2.0f, 2.0f);
        box.localMin = glm::vec3(-2.0f, -5.0f, -2.0f);
        box.attach(&camera.position.x, &camera.position.y, &camera.position.z);
    }

    void placeAt(float x, float y, float z, float yaw)
    {
        camera.position = glm::vec4(x, y, z, 1.0f);
        camera.yaw = yaw;
        box.update();
    }

    void step(MoveCommand command, float dt) { movePlayer(camera, command, dt, *grid, box); }

    Camera camera;
    PlayerBox box;
    std::unique_ptr<LevelGrid> grid;
};

TEST_F(PlayerMovementTest, UnobstructedJumpRisesAboutTenAndThreeQuarterUnitsThenFallsFaster)
{
    placeAt(0.0f, 20.0f, 0.0f, 270.0f);
    g_jumping = true;
    g_jumpTimer = 0.0f;
    const float dt = 0.01f;
    float peak = camera.position.y;
    for (int i = 0; i < 100 && g_jumping; ++i) {
        step(MoveCommand::Vertical, dt);
        peak = std::max(peak, camera.position.y);
    }
    ASSERT_FALSE(g_jumping);
    EXPECT_NEAR(10.75f, peak - 20.0f, 0.3f);

    // The fall speeds up through its bands: 10, then 20, then 40 units a second.
    std::vector<float> drops;
    for (int i = 0; i < 14; ++i) {
        const float before = camera.position.y;
        step(MoveCommand::Vertical, dt);
        drops.push_back(before - camera.position.y);
    }
    EXPECT_NEAR(0.1f, drops[1], 1e-4f);
    EXPECT_NEAR(0.2f, drops[7], 1e-4f);
    EXPECT_NEAR(0.4f, drops[13], 1e-4f);
}

TEST_F(PlayerMovementTest, RiseBlockedByCeilingTurnsIntoFastFall)
{
    // Under the wall block on layer 1 near the back corner.
    placeAt(-22.0f, 5.5f, -22.0f, 270.0f);
    g_jumping = true;
    g_jumpTimer = 0.0f;
    int steps = 0;
    while (g_jumping && steps < 50) {
        step(MoveCommand::Vertical, 0.01f);
        ++steps;
    }
    EXPECT_FALSE(g_jumping);
    EXPECT_LT(g_jumpTimer, 0.15f);
    EXPECT_LT(box.maxCorner.y, 7.5f);
    const float before = camera.position.y;
    step(MoveCommand::Vertical, 0.01f);
    EXPECT_NEAR(0.4f, before - camera.position.y, 1e-4f);
}

TEST_F(PlayerMovementTest, SettlesWithinOneStepAboveTheFloor)
{
    placeAt(-22.0f, 7.0f, -22.0f, 270.0f);
    const float dt = 0.02f;
    for (int i = 0; i < 400; ++i) step(MoveCommand::Vertical, dt);
    EXPECT_GE(box.minCorner.y, 0.0f);
    EXPECT_LT(box.minCorner.y, 10.0f * dt);
    EXPECT_FLOAT_EQ(g_jumpDuration, g_jumpTimer);  // landed
}

TEST_F(PlayerMovementTest, WallSlideByQuadrant)
{
    // Facing the back wall (the y = 0 face) at yaw 225: the z try is blocked,
    // the x try slides toward -x at half walking speed.
    placeAt(0.0f, 5.5f, -27.7f, 225.0f);
    step(MoveCommand::Forward, 0.04f);
    EXPECT_FLOAT_EQ(-0.5f, camera.position.x);
    EXPECT_FLOAT_EQ(-27.7f, camera.position.z);

    // Straight at it (quadrant 0): the step is undone, no slide.
    placeAt(0.0f, 5.5f, -27.7f, 270.0f);
    step(MoveCommand::Forward, 0.04f);
    EXPECT_EQ(glm::vec4(0.0f, 5.5f, -27.7f, 1.0f), camera.position);
}

// The slide arguments, as signs of s (forward try, strafe try), by command and
// quadrant. slideForward(+s) moves along -z and slideStrafe(+s) along +x, so
// each try follows the side the blocked step went on its axis.
struct SlideCell {
    MoveCommand command;
    int quadrant;
    int first, second;
};
const SlideCell kSlideTable[] = {
    {MoveCommand::Forward, 1, +1, -1},     {MoveCommand::Forward, 2, +1, +1},
    {MoveCommand::Forward, 3, -1, -1},     {MoveCommand::Forward, 4, -1, +1},
    {MoveCommand::Backward, 1, -1, +1},    {MoveCommand::Backward, 2, -1, -1},
    {MoveCommand::Backward, 3, +1, +1},    {MoveCommand::Backward, 4, +1, -1},
    {MoveCommand::StrafeLeft, 1, -1, -1},  {MoveCommand::StrafeLeft, 2, +1, -1},
    {MoveCommand::StrafeLeft, 3, -1, +1},  {MoveCommand::StrafeLeft, 4, +1, +1},
    {MoveCommand::StrafeRight, 1, +1, +1}, {MoveCommand::StrafeRight, 2, -1, +1},
    {MoveCommand::StrafeRight, 3, +1, -1}, {MoveCommand::StrafeRight, 4, -1, -1},
};

TEST_F(PlayerMovementTest, WallSlideTable)
{
    // The player in the middle of cell (3, 4, 1) of an otherwise empty grid, the
    // four diagonal cells and the two cells ahead and behind along z walled: a
    // step between the axes is always blocked, a slide along x never is, and a
    // slide along z only when it is longer than the 1.75 units of free space.
    for (auto& layer : grid->cells)
        for (auto& row : layer) std::fill(row.begin(), row.end(), CellCode::Empty);
    for (int x : {2, 3, 4})
        for (int y : {3, 5}) grid->cells[1][x][y] = CellCode::Wall;
    const float cx = -29.7f + 7.5f * 3.5f, cz = -29.8f + 7.5f * 3.5f;
    const float yawOf[5] = {0.0f, 225.0f, 315.0f, 135.0f, 45.0f};

    for (const SlideCell& c : kSlideTable) {
        SCOPED_TRACE(testing::Message() << "command " << static_cast<int>(c.command)
                                        << ", quadrant " << c.quadrant);
        // Short steps: the z try (first) is free and ends the slide.
        placeAt(cx, 13.5f, cz, yawOf[c.quadrant]);
        ASSERT_EQ(c.quadrant, camera.yawQuadrant());
        step(c.command, 0.12f);
        EXPECT_NEAR(cz - c.first * 1.5f, camera.position.z, 1e-4f);
        EXPECT_NEAR(cx, camera.position.x, 1e-4f);

        // Longer steps: the z try runs into a wall and is undone, the x try stands.
        placeAt(cx, 13.5f, cz, yawOf[c.quadrant]);
        step(c.command, 0.16f);
        EXPECT_NEAR(cz, camera.position.z, 1e-4f);
        EXPECT_NEAR(cx + c.second * 2.0f, camera.position.x, 1e-4f);
    }
}

TEST_F(PlayerMovementTest, StepsOffTheAxesUseDoublePrecisionSineAndCosine)
{
    EXPECT_EQ(0.998905003f, heading(2.6815f).x);  // the float cosine gives 0.998905063
    // dt 0.04 makes the step exactly one unit, so x and z are the heading itself.
    for (float yaw : kOffAxisYaws) {
        SCOPED_TRACE(yaw);
        const glm::vec2 h = heading(yaw);
        placeAt(0.0f, 20.0f, 0.0f, yaw);
        step(MoveCommand::Forward, 0.04f);
        EXPECT_EQ(h.x, camera.position.x);
        EXPECT_EQ(h.y, camera.position.z);
        placeAt(0.0f, 20.0f, 0.0f, yaw);
        step(MoveCommand::Backward, 0.04f);
        EXPECT_EQ(-h.x, camera.position.x);
        EXPECT_EQ(-h.y, camera.position.z);
    }
}

TEST_F(PlayerMovementTest, BeaconIsCollectedOnceWithItsMessage)
{
    placeAt(20.0f, 20.5f, -26.0f, 0.0f);
    testing::internal::CaptureStdout();
    step(MoveCommand::Forward, 0.04f);
    EXPECT_EQ("Score beacon ID 13 collected\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(CellCode::Empty, grid->cells[2][7][1]);
    EXPECT_FLOAT_EQ(21.0f, camera.position.x);  // the step stands

    testing::internal::CaptureStdout();
    step(MoveCommand::Forward, 0.04f);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

TEST_F(PlayerMovementTest, StrafesFollowTheView)
{
    placeAt(0.0f, 20.0f, 0.0f, 270.0f);
    step(MoveCommand::StrafeRight, 0.04f);
    EXPECT_FLOAT_EQ(1.0f, camera.position.x);
    step(MoveCommand::StrafeLeft, 0.04f);
    EXPECT_NEAR(0.0f, camera.position.x, 1e-6f);
    step(MoveCommand::Backward, 0.04f);
    EXPECT_NEAR(1.0f, camera.position.z, 1e-6f);
}

// The exit wins the level: needs the renderer's active set, so a GL context.
class LevelChangeTest : public PlayerMovementTest {
protected:
    void SetUp() override
    {
        PlayerMovementTest::SetUp();
        ASSERT_TRUE(GlTestContext::ensure());
        if (!g_renderer) {
            g_camera = new Camera();
            g_windowWidth = 640;
            g_windowHeight = 480;
            testing::internal::CaptureStdout();
            g_renderer = new Renderer();
            g_fbxLoader = new FbxLoader();
            testing::internal::GetCapturedStdout();
        }
        g_renderer->activeModels.clear();
        g_fbxLoader->levels.clear();
    }
    void TearDown() override { g_currentLevel = 0; }
};

TEST_F(LevelChangeTest, ExitOfFirstLevelLoadsSecondLayout)
{
    g_fbxLoader->levels["level1"] = nullptr;
    placeAt(0.0f, 43.0f, -27.0f, 270.0f);
    testing::internal::CaptureStdout();
    step(MoveCommand::Forward, 0.04f);
    EXPECT_EQ("Level won\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, g_currentLevel);
    EXPECT_EQ(10, grid->sizeZ);
    EXPECT_EQ(2, grid->cells[0][1][3]);  // block 2 of the second layout
    EXPECT_EQ(glm::vec4(0, 9, 20, 1), camera.position);
    EXPECT_EQ(270.0f, camera.yaw);
    EXPECT_TRUE(g_levelStarted);
    EXPECT_EQ(1u, g_fbxLoader->levels.count("level2"));
    EXPECT_EQ(0u, g_renderer->activeModels.count("level1"));

    // While the new level has not started, another exit does nothing.
    placeAt(0.0f, 70.0f, -27.0f, 270.0f);
    testing::internal::CaptureStdout();
    step(MoveCommand::Forward, 0.04f);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, g_currentLevel);
}

TEST_F(LevelChangeTest, ExitOfSecondLevelKeepsTheLayoutAndFreesTheCursor)
{
    g_currentLevel = 1;
    grid->setupLevel(2);
    grid->rebuildIndex(true);
    glfw27::glfwDisable(glfw27::GLFW_MOUSE_CURSOR);
    // Level 2's exits are on layers 8 and 9 over x 1 and 2.
    placeAt(-14.0f, 66.0f, -27.0f, 270.0f);
    testing::internal::CaptureStdout();
    step(MoveCommand::Forward, 0.04f);
    EXPECT_EQ("Level won\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(2, g_currentLevel);
    EXPECT_EQ(10, grid->sizeZ);
    EXPECT_EQ(2, grid->cells[0][1][3]);
    EXPECT_TRUE(glfw27::cursorEnabled());
    EXPECT_EQ(1u, g_fbxLoader->levels.count("endcube"));
}

} // namespace
