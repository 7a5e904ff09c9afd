#include "app/Levels.h"

int g_levelCount = 0;
int g_currentLevel = 0;
std::vector<std::vector<int>> g_levelObjectIds;

void initLevels()
{
    g_levelCount = 3;
    g_levelObjectIds.assign(g_levelCount, std::vector<int>(9, -1));
    // Ids ascending, empty slots last: the animation step walks them in order.
    const int table[3][9] = {
        {5, 6, 36, 37, -1, -1, -1, -1, -1},
        {2, 3, 4, 5, 6, 7, 10, 11, 12},
        {1, -1, -1, -1, -1, -1, -1, -1, -1},
    };
    for (int level = 0; level < g_levelCount; ++level)
        for (int slot = 0; slot < 9; ++slot) g_levelObjectIds[level][slot] = table[level][slot];
    g_currentLevel = 0;
}
