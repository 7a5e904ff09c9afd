#include "app/Levels.h"

#include "app/GameLoop.h"
#include "grid/LevelGrid.h"
#include "render/Renderer.h"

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

void placeLevelObjects(LevelGrid& grid)
{
    for (int id : g_levelObjectIds[g_currentLevel]) {
        if (id == -1) continue;
        int x = 0, y = 0, z = 0;
        if (!grid.firstCell(id, x, y, z)) continue;
        // The renderer takes the world-x index, the layer and the world-z index.
        g_renderer->placeObject(id, x, z, y, MeshTurn::None, grid.origin.x, grid.origin.y,
                                grid.origin.z);
    }
}
