/*
 * Routes one frame of keyboard and mouse input by mode: the end scene on level 2, otherwise walk
 * mode or overview mode by g_walkMode, always followed by the display toggles. Walk mode moves the
 * camera through movePlayer with collision; overview mode picks, slides or rolls blocks on the
 * grid and steps through its history; the end scene flies freely. Latches are shared across modes,
 * so Enter and the left click are not seen twice when the mode changes.
 */
#include "app/Input.h"

#include "app/Camera.h"
#include "app/DisplayToggles.h"
#include "app/GameLoop.h"
#include "app/InputLatch.h"
#include "app/Levels.h"
#include "app/PlayerMovement.h"
#include "grid/LevelGrid.h"
#include "platform/glfw27.h"
#include "render/Renderer.h"

#include <cstdlib>
#include <iostream>

using namespace glfw27;

int g_walkMode = 0;
bool g_slideMode = true;
int g_selectedObjectId = -1;
int g_mouseX = 0, g_mouseY = 0;
int g_mouseDeltaX = 0, g_mouseDeltaY = 0;

bool g_keyEnterLatch = false, g_keySpaceLatch = false, g_clickLatch = false,
     g_rightClickLatch = false;
bool g_keyDownLatch = false, g_keyUpLatch = false;
bool g_keyWLatch = false, g_keyALatch = false, g_keySLatch = false, g_keyDLatch = false;

namespace {

bool held(int key) { return glfwGetKey(key) == GLFW_PRESS; }

void mouseLook(float dt)
{
    updateMouseDelta();
    // 40 degrees per pixel per second: 5 pixels right over 0.02 s turns the yaw by 4 degrees;
    // moving the mouse down lowers the pitch.
    g_camera->addYaw(static_cast<float>(g_mouseDeltaX * 40.0 * dt));
    g_camera->addPitch(static_cast<float>(g_mouseDeltaY * -40.0 * dt));
}

// One overview key: offsets in grid axes, the roll and the mesh turn after it.
struct MoveKey {
    int key;
    bool* latch;
    int dx, dy, dz;
    RollDirection roll;
    MeshTurn turn;
};

void placeSelected(LevelGrid& grid, int id, MeshTurn turn)
{
    int x = 0, y = 0, z = 0;
    grid.firstCell(id, x, y, z);
    // The renderer takes the world-x index, the layer and the world-z index.
    g_renderer->placeObject(id, x, z, y, turn, grid.origin.x, grid.origin.y, grid.origin.z);
    // Gravity runs over every object of the level, then all are snapped to their cells and the
    // selected matrix goes into the history.
    grid.applyGravity(g_levelObjectIds[g_currentLevel]);
    placeLevelObjects(grid);
    grid.pushHistory(g_renderer->getSelectedModelMatrix());
}

void moveSelected(LevelGrid& grid, const MoveKey& k)
{
    const int id = g_selectedObjectId;
    if (g_slideMode) {
        // A blocked slide does nothing and adds no history entry.
        if (grid.collides(id, k.dx, k.dy, k.dz)) return;
        grid.moveObject(id, k.dx, k.dy, k.dz);
        grid.dropObject(id);
        placeSelected(grid, id, MeshTurn::None);
    } else {
        // A roll the grid refuses leaves everything unchanged.
        if (!grid.rollSelected(k.roll)) return;
        placeSelected(grid, id, k.turn);
    }
}

void history(LevelGrid& grid, HistoryOp op)
{
    const glm::mat4 m = grid.undoRedo(op);
    // A matrix whose [0][0] is 1000 is not applied; the objects are re-snapped either way.
    if (m[0][0] != 1000.0f) g_renderer->setSelectedModelMatrix(m);
    placeLevelObjects(grid);
}

void walkMode(LevelGrid& grid, PlayerBox& box, float dt)
{
    if (!box.attached) {
        // Attached once; from then on the box reads the camera position through these pointers.
        box.attach(&g_camera->position.x, &g_camera->position.y, &g_camera->position.z);
        box.attached = true;
    }
    if (held('D')) movePlayer(*g_camera, MoveCommand::StrafeRight, dt, grid, box);
    if (held('A')) movePlayer(*g_camera, MoveCommand::StrafeLeft, dt, grid, box);
    if (held('W')) movePlayer(*g_camera, MoveCommand::Forward, dt, grid, box);
    if (held('S')) movePlayer(*g_camera, MoveCommand::Backward, dt, grid, box);
    // Gravity or the jump runs every frame, after any walking step.
    movePlayer(*g_camera, MoveCommand::Vertical, dt, grid, box);
    if (keyPressedOnce(GLFW_KEY_SPACE, g_keySpaceLatch)) {
        // A press during a jump does not restart it.
        if (!g_jumping) {
            // initJumpTables clears the jump, then it is started with the timer at 0.
            initJumpTables();
            g_jumpTimer = 0.0f;
            g_jumping = true;
        }
        box.update();
    }
    if (keyPressedOnce(GLFW_KEY_ENTER, g_keyEnterLatch)) {
        g_walkMode = 0;
        // The walk pose is kept so that Enter in overview mode returns to it.
        g_camera->savePose();
        g_camera->setLevelPose();
    }
    mouseLook(dt);
}

void overviewMode(LevelGrid& grid)
{
    if (held(GLFW_KEY_ENTER)) {
        if (!g_keyEnterLatch) {
            g_keyEnterLatch = true;
            g_slideMode = true;
            g_walkMode = 1;
            g_camera->restorePose();
        }
    } else {
        // The cursor is freed only once Enter is up, so a switch from walking
        // keeps it hidden until the key is released.
        g_keyEnterLatch = false;
        glfwEnable(GLFW_MOUSE_CURSOR);
    }
    if (keyPressedOnce(GLFW_KEY_DOWN, g_keyDownLatch)) history(grid, HistoryOp::Undo);
    if (keyPressedOnce(GLFW_KEY_UP, g_keyUpLatch)) history(grid, HistoryOp::Redo);
    if (buttonPressedOnce(GLFW_MOUSE_BUTTON_LEFT, g_clickLatch)) {
        glfwGetMousePos(&g_mouseX, &g_mouseY);
        g_selectedObjectId = g_renderer->pickObject(g_levelObjectIds[g_currentLevel]);
    }
    if (buttonPressedOnce(GLFW_MOUSE_BUTTON_RIGHT, g_rightClickLatch)) g_slideMode = !g_slideMode;

    // Offsets are in grid axes: W is -1 in y, D is +1 in x.
    const MoveKey keys[] = {
        {'W', &g_keyWLatch, 0, -1, 0, RollDirection::NegY, MeshTurn::RollNegY},
        {'A', &g_keyALatch, -1, 0, 0, RollDirection::NegX, MeshTurn::RollNegX},
        {'S', &g_keySLatch, 0, 1, 0, RollDirection::PosY, MeshTurn::RollPosY},
        {'D', &g_keyDLatch, 1, 0, 0, RollDirection::PosX, MeshTurn::RollPosX},
    };
    for (const MoveKey& k : keys)
        if (keyPressedOnce(k.key, *k.latch)) moveSelected(grid, k);
}

// The forward step of the free-flying end-scene camera.
void flyForward(float d)
{
    const float a = toRadians(g_camera->yaw);
    g_camera->position.x += fcos(a) * d;
    g_camera->position.z += fsin(a) * d;
}

void endScene(float dt)
{
    if (buttonPressedOnce(GLFW_MOUSE_BUTTON_LEFT, g_clickLatch)) {
        glfwGetMousePos(&g_mouseX, &g_mouseY);
        const std::vector<int>& ids = g_levelObjectIds[2];
        g_selectedObjectId = g_renderer->pickObject(ids);
        // Clicking the first end-scene object ends the game.
        if (g_selectedObjectId == ids[0]) {
            std::cout << std::flush;
            std::exit(0);
        }
    }
    // 25 units per second in the end scene, with no collision test.
    const float d = static_cast<float>(25.0 * dt);
    const float nd = static_cast<float>(-25.0 * dt);
    if (held('D')) g_camera->strafe(d);
    if (held('A')) g_camera->strafe(nd);
    if (held('W')) flyForward(d);
    if (held('S')) flyForward(nd);
    mouseLook(dt);
}

} // namespace

void updateMouseDelta()
{
    glfwGetMousePos(&g_mouseX, &g_mouseY);
    // Hides the cursor on each call; overview mode shows it again once Enter is up.
    glfwDisable(GLFW_MOUSE_CURSOR);
    g_mouseDeltaX = g_mouseX - g_screenCentreX;
    g_mouseDeltaY = g_mouseY - g_screenCentreY;
    glfwSetMousePos(g_screenCentreX, g_screenCentreY);
}

void handleInput(LevelGrid& grid, PlayerBox& box, float dt)
{
    if (g_currentLevel == 2)
        endScene(dt);
    else if (g_walkMode == 1)
        walkMode(grid, box, dt);
    else
        overviewMode(grid);
    handleDisplayToggles();
}
