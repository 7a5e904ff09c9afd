// The player's collision box, hanging below the camera in walk mode.
#pragma once

#include <glm/glm.hpp>

class LevelGrid;

// One step of the player's movement.
enum class MoveCommand : int {
    Vertical = 0,    // gravity or jump, every walk-mode frame
    StrafeLeft = 1,  // A
    StrafeRight = 2, // D
    Forward = 3,     // W
    Backward = 4,    // S
};

// Axis-aligned box given by two corners offset from the followed position
// (the camera's). A plain record: main sets the local corners, and the input
// handling attaches it to the camera position.
struct PlayerBox {
    glm::vec3 maxCorner{};  // world corner, largest x, y and z
    glm::vec3 minCorner{};  // world corner, smallest x, y and z
    glm::vec3 localMax{};   // (2, -2, 2) in the game
    glm::vec3 localMin{};   // (-2, -5, -2) in the game
    float* followX = nullptr;
    float* followY = nullptr;
    float* followZ = nullptr;
    bool attached = false;

    // Follows the three coordinates from now on, and takes up their position.
    void attach(float* x, float* y, float* z);
    // Recomputes the world corners from the followed position.
    void update();
    // Classifies the box against the grid: a GridHit value, or the id of a
    // score beacon, which is collected (its cell cleared) by this call.
    int testGridCollision(LevelGrid& grid, glm::vec3 lowCorner);
};
