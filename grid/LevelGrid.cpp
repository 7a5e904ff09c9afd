/*
 * Turns a fixed level layout into the cell grid and, when the level exists, builds the block index
 * over it with a fresh history.
 */
#include "grid/LevelGrid.h"

#include "grid/LevelLayouts.h"

LevelGrid::LevelGrid(int level)
    : origin(0.0f, 0.0f, 0.0f),
      historyCells(kHistorySlots),
      historyMatrices(kHistorySlots, glm::mat4(1.0f)),
      redoAllowed(false),
      historyPos(0),
      historyTop(0),
      sizeX(0),
      sizeY(0),
      sizeZ(0)
{
    // An unknown level skips rebuildIndex, so objectIds stays empty and history slot 0 keeps an
    // empty grid.
    if (setupLevel(level)) rebuildIndex(true);
}

bool LevelGrid::setupLevel(int level)
{
    const LevelLayout* layout = levelLayout(level);
    if (!layout) return false;

    origin = glm::vec3(-29.7f, 0.0f, -29.8f);
    sizeX = layout->sizeX;
    sizeY = layout->sizeY;
    sizeZ = layout->sizeZ;
    // Rows are always 9 long; both layouts are 9 cells deep.
    cells.assign(sizeZ, std::vector<std::vector<int>>(sizeX, std::vector<int>(9, CellCode::Empty)));

    // The y = 0 face is the level's back wall, with the exit cut into it.
    for (int z = 0; z < sizeZ; ++z)
        for (int x = 0; x < sizeX; ++x) cells[z][x][0] = CellCode::Wall;
    // Exits overwrite the wall just written, and entries come after both, so any entry cell on
    // that face wins.
    for (const LayoutCell& c : layout->exits) cells[c.z][c.x][c.y] = CellCode::Exit;

    for (const LayoutEntry& entry : layout->entries)
        for (const LayoutCell& c : entry.cells) cells[c.z][c.x][c.y] = entry.value;
    return true;
}

glm::mat4 LevelGrid::noChangeMarker()
{
    glm::mat4 marker(1.0f);
    marker[0][0] = 1000.0f;
    return marker;
}
