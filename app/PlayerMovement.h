// Walking, jumping and falling with collision, wall slides and the level change.
#pragma once

#include "app/PlayerBox.h"

#include <vector>

class Camera;
class LevelGrid;

extern bool g_jumping;
extern float g_jumpTimer;     // seconds into the rise (counting up) or the fall (counting down)
extern float g_jumpDuration;  // length of the rise, and the timer after landing
extern std::vector<float> g_jumpThresholds;
extern std::vector<float> g_jumpSpeeds;

void initJumpTables();

// One movement step of the player, with collision against the grid.
void movePlayer(Camera& camera, MoveCommand command, float dt, LevelGrid& grid, PlayerBox& box);
