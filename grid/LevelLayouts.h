// The two fixed puzzle layouts.
#pragma once

#include <array>
#include <vector>

// A cell written as in cells[z][x][y].
struct LayoutCell {
    int z, x, y;
};

// One value and every cell that holds it.
struct LayoutEntry {
    int value;
    std::vector<LayoutCell> cells;
};

// A level's sizes, its four exit cells on the y = 0 face (the rest of that face
// is wall), and every further non-empty cell.
struct LevelLayout {
    int sizeX, sizeY, sizeZ;
    std::array<LayoutCell, 4> exits;
    std::vector<LayoutEntry> entries;
};

// The layout of level 1 or 2; nullptr for any other level.
const LevelLayout* levelLayout(int level);
