/*
 * Moves the walking player one step at a time with grid collision: movePlayer saves the camera
 * pose, applies the step, refreshes the box and classifies it against the grid. A blocked step is
 * undone and, for walking, retried as a slide along the wall; an exit cell advances the level; a
 * beacon id is reported. The jump lives in globals, a timer and two tables shared with the
 * vertical step.
 */
#include "app/PlayerMovement.h"

#include "app/Camera.h"
#include "app/GameLoop.h"
#include "app/Levels.h"
#include "grid/LevelGrid.h"
#include "platform/glfw27.h"
#include "scene/FbxLoader.h"

#include <iostream>
#include <string>

bool g_jumping = false;
float g_jumpTimer = 0.0f;
float g_jumpDuration = 0.0f;
std::vector<float> g_jumpThresholds;
std::vector<float> g_jumpSpeeds;

void initJumpTables()
{
    g_jumpDuration = 0.4f;
    // Rising speeds by time band: under 0.2 s 40 units/s, under 0.3 s 20, under 0.35 s 10, under
    // 0.4 s 5.
    g_jumpThresholds = {0.2f, 0.3f, 0.35f, g_jumpDuration};
    g_jumpSpeeds = {40.0f, 20.0f, 10.0f, 5.0f};
    // Timer at the full duration means not jumping and falling at the slowest speed.
    g_jumpTimer = g_jumpDuration;
    g_jumping = false;
}

namespace {

void verticalStep(Camera& camera, float dt, PlayerBox& box)
{
    if (g_jumping) {
        g_jumpTimer += dt;
        for (std::size_t i = 0; i < g_jumpThresholds.size(); ++i) {
            if (g_jumpTimer < g_jumpThresholds[i]) {
                camera.position.y = camera.position.y + g_jumpSpeeds[i] * dt;
                box.update();
                break;
            }
        }
        if (g_jumpTimer >= g_jumpDuration) {
            g_jumping = false;
            box.update();
        }
        return;
    }
    // Falling counts the timer down from where the jump or landing left it.
    g_jumpTimer -= dt;
    // The longer the fall, the faster: slow band first, then faster ones.
    float speed = g_jumpSpeeds[0];
    // From 0.4 the fall is 10 units/s until the timer drops below 0.35, 20 until below 0.3, then
    // 40.
    if (g_jumpThresholds[2] <= g_jumpTimer)
        speed = g_jumpSpeeds[2];
    else if (g_jumpThresholds[1] <= g_jumpTimer)
        speed = g_jumpSpeeds[1];
    camera.position.y = camera.position.y - speed * dt;
    box.update();
}

// Slide arguments (forward try, strafe try) in units of s, by command and quadrant 1..4.
const int kSlideSigns[5][4][2] = {
    {},                                          // Vertical: never slides
    {{-1, -1}, {+1, -1}, {-1, +1}, {+1, +1}},    // StrafeLeft
    {{+1, +1}, {-1, +1}, {+1, -1}, {-1, -1}},    // StrafeRight
    {{+1, -1}, {+1, +1}, {-1, -1}, {-1, +1}},    // Forward
    {{-1, +1}, {-1, -1}, {+1, +1}, {+1, -1}},    // Backward
};

// Along a wall: first along z, then along x, each toward the side the blocked
// step moved to on that axis. Anything but a free box counts as blocked here.
void wallSlide(Camera& camera, MoveCommand command, int quadrant, float dt, LevelGrid& grid,
               PlayerBox& box)
{
    // Half the walking speed of 25.
    const float s = dt * 12.5f;
    const float ns = dt * -12.5f;
    const int* signs = kSlideSigns[static_cast<int>(command)][quadrant - 1];
    camera.slideForward(signs[0] > 0 ? s : ns);
    box.update();
    if (box.testGridCollision(grid, box.minCorner) == GridHit::Free) return;
    // Back to the pose movePlayer saved before the blocked step.
    camera.restorePose();
    box.update();
    camera.slideStrafe(signs[1] > 0 ? s : ns);
    box.update();
    if (box.testGridCollision(grid, box.minCorner) != GridHit::Free) {
        camera.restorePose();
        box.update();
    }
}

void levelWon(Camera& camera, LevelGrid& grid)
{
    if (g_currentLevel == 0) deactivateLevel("level1");
    if (g_currentLevel == 1) deactivateLevel("level2");
    g_currentLevel += 1;
    // After the last level the count is reached and nothing more is set up.
    if (g_currentLevel == g_levelCount) return;
    std::cout << "Level won" << std::endl;
    const std::string name = g_currentLevel == 1 ? "level2" : "endcube";
    if (g_currentLevel < 2) {
        grid.setupLevel(g_currentLevel + 1);
        // Only the playable levels get a grid; the end scene instead shows the cursor.
        grid.rebuildIndex(true);
    } else {
        glfw27::glfwEnable(glfw27::GLFW_MOUSE_CURSOR);
    }
    camera.reset();
    registerLevel(name, g_currentLevel == 1 ? g_level2Model : g_endcubeModel);
    activateLevel(name);
    // Starts the next level's intro, and blocks a second win before the next frame clears the
    // flag.
    g_levelStarted = true;
}

} // namespace

void movePlayer(Camera& camera, MoveCommand command, float dt, LevelGrid& grid, PlayerBox& box)
{
    // Taken before the move; 0 near an axis skips the wall slide.
    const int quadrant = camera.yawQuadrant();
    camera.savePose();
    const float a = toRadians(camera.yaw);

    switch (command) {
    case MoveCommand::Forward:
    case MoveCommand::Backward: {
        const float v = command == MoveCommand::Forward ? dt * 25.0f : dt * -25.0f;
        camera.position.x = camera.position.x + fcos(a) * v;
        camera.position.z = camera.position.z + fsin(a) * v;
        break;
    }
    case MoveCommand::StrafeRight: camera.strafe(dt * 25.0f); break;
    case MoveCommand::StrafeLeft: camera.strafe(dt * -25.0f); break;
    case MoveCommand::Vertical: verticalStep(camera, dt, box); break;
    }

    box.update();
    const int hit = box.testGridCollision(grid, box.minCorner);
    if (hit == GridHit::Free) return;
    if (hit == GridHit::Blocked) {
        if (command == MoveCommand::Vertical) {
            camera.restorePose();
            box.update();
            // A rise that hits something turns into a fall; a fall that does has landed.
            if (g_jumping)
                g_jumping = false;
            else
                g_jumpTimer = g_jumpDuration;
        }
        camera.restorePose();
        box.update();
        if (command != MoveCommand::Vertical && quadrant != 0)
            wallSlide(camera, command, quadrant, dt, grid, box);
        return;
    }
    if (hit == GridHit::Exit) {
        if (!g_levelStarted) levelWon(camera, grid);
        return;
    }
    // Beacon ids start at 4; testGridCollision has already cleared its cell.
    if (hit >= 4) std::cout << "Score beacon ID " << hit << " collected" << std::endl;
}
