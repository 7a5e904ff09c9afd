// The puzzle level being played: its cells, the cells of each block, and the
// undo history of block moves.
#pragma once

#include "grid/GridTypes.h"

#include <glm/glm.hpp>

#include <map>
#include <vector>

// cells[z][x][y]: z the layer (world y, up), x along world x, y along world z.
using CellGrid = std::vector<std::vector<std::vector<int>>>;

class LevelGrid {
public:
    // Number of history slots: the current state and the ten before it.
    static constexpr int kHistorySlots = 11;
    // One cell along each axis, in scene units.
    static constexpr float kCellSize = 7.5f;

    // Builds the layout of level 1 or 2 with its block index and a fresh history.
    // Any other level leaves the grid empty, with sizes and counters at 0.
    explicit LevelGrid(int level);

    // Layouts (LevelGrid.cpp, LevelLayouts.cpp).
    bool setupLevel(int level);

    // Block index, collision, sliding and dropping (ObjectIndex.cpp).
    void rebuildIndex(bool resetHistory);
    int indexOfId(int id);
    bool firstCell(int id, int& x, int& y, int& z);
    int findCellIndex(int id, int x, int y, int z);
    bool normaliseAnchor(int id);
    bool collides(int id, int dx, int dy, int dz);
    void moveObject(int id, int dx, int dy, int dz);
    void dropObject(int id);
    void applyGravity(std::vector<int> ids);

    // Rolling (Rolling.cpp).
    bool rollSelected(RollDirection direction);
    bool findRollPivot(RollDirection direction, int id, int& px, int& py, int& pz);
    bool findTipPivot(RollDirection direction, int id, int& px, int& py, int& pz);
    bool rotateCells(int id, RollDirection direction, int px, int py, int pz);

    // Undo and redo (History.cpp).
    void pushHistory(glm::mat4 matrix);
    glm::mat4 undoRedo(HistoryOp op);
    glm::mat4 restoreSlot(int slot);

    // The matrix undoRedo returns when it changed nothing: identity with [0][0] = 1000.
    static glm::mat4 noChangeMarker();

    // World position of the grid: cell (x, y, z) spans world x from origin.x + 7.5x,
    // world y from origin.y + 7.5z, world z up to origin.z + 7.5y.
    glm::vec3 origin;
    // sizeZ layers of sizeX rows of 9 ints.
    CellGrid cells;
    // History slots 0 to 10: grid copies and the selected block's matrix after each step.
    std::vector<CellGrid> historyCells;
    std::vector<glm::mat4> historyMatrices;
    bool redoAllowed;
    int historyPos;
    int historyTop;
    // Dense block index -> the block's cells as consecutive (x, y, z); anchor first.
    std::map<int, std::vector<int>> objectCells;
    // Dense block index -> block id.
    std::vector<int> objectIds;
    int sizeX;
    int sizeY;
    int sizeZ;
};
