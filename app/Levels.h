// The level table: three levels, and per level the ids of its grid-controlled
// objects (mesh ids in the level scene, and the values marking their cells).
#pragma once

#include <vector>

class LevelGrid;

extern int g_levelCount;
extern int g_currentLevel;
extern std::vector<std::vector<int>> g_levelObjectIds;

void initLevels();

// Snaps the meshes of every listed object of the current level onto its cells.
void placeLevelObjects(LevelGrid& grid);
