// Which cells each block fills, and the whole-block moves built on that.
//
// Scan order, used wherever a block's first cell matters: layers upward, rows
// along x upward, columns along y downward. A block's first cell in that order
// is its anchor; the renderer places the block's meshes on it.
#include "grid/LevelGrid.h"

#include <utility>

void LevelGrid::rebuildIndex(bool resetHistory)
{
    objectCells.clear();
    objectIds.clear();
    if (resetHistory) {
        historyPos = 0;
        historyTop = 0;
        historyCells[0] = cells;
        redoAllowed = false;
    }
    for (int z = 0; z < sizeZ; ++z)
        for (int x = 0; x < sizeX; ++x)
            for (int y = sizeY - 1; y >= 0; --y) {
                const int v = cells[z][x][y];
                if (v <= 0) continue;
                std::vector<int>& list = objectCells[indexOfId(v)];
                list.push_back(x);
                list.push_back(y);
                list.push_back(z);
            }
}

int LevelGrid::indexOfId(int id)
{
    const int count = static_cast<int>(objectIds.size());
    for (int k = 0; k < count; ++k)
        if (objectIds[k] == id) return k;
    // An id not seen yet gets a new index with an empty cell list.
    objectIds.push_back(id);
    objectCells[count];
    return count;
}

bool LevelGrid::firstCell(int id, int& x, int& y, int& z)
{
    const std::vector<int>& list = objectCells[indexOfId(id)];
    if (list.empty()) return false;
    x = list[0];
    y = list[1];
    z = list[2];
    return true;
}

int LevelGrid::findCellIndex(int id, int x, int y, int z)
{
    const std::vector<int>& list = objectCells[indexOfId(id)];
    for (size_t p = 0; p + 2 < list.size(); p += 3)
        if (list[p] == x && list[p + 1] == y && list[p + 2] == z) return static_cast<int>(p);
    return -1;
}

bool LevelGrid::normaliseAnchor(int id)
{
    for (int z = 0; z < sizeZ; ++z)
        for (int x = 0; x < sizeX; ++x)
            for (int y = sizeY - 1; y >= 0; --y) {
                if (cells[z][x][y] != id) continue;
                const int p = findCellIndex(id, x, y, z);
                if (p < 0) return false;
                if (p > 0) {
                    std::vector<int>& list = objectCells[indexOfId(id)];
                    std::swap(list[0], list[p]);
                    std::swap(list[1], list[p + 1]);
                    std::swap(list[2], list[p + 2]);
                }
                return true;
            }
    return false;
}

bool LevelGrid::collides(int id, int dx, int dy, int dz)
{
    const std::vector<int>& list = objectCells[indexOfId(id)];
    if (list.empty()) return true;
    for (size_t p = 0; p + 2 < list.size(); p += 3) {
        const int nx = list[p] + dx;
        const int ny = list[p + 1] + dy;
        const int nz = list[p + 2] + dz;
        if (nx < 0 || ny < 0 || nz < 0) return true;
        if (nx >= sizeX || ny >= sizeY || nz >= sizeZ) return true;
        const int v = cells[nz][nx][ny];
        // The block's own cells never stop it; anything else non-empty does.
        if (v != CellCode::Empty && v != id) return true;
    }
    return false;
}

void LevelGrid::moveObject(int id, int dx, int dy, int dz)
{
    // Callers have checked the target with collides().
    std::vector<int>& list = objectCells[indexOfId(id)];
    for (size_t p = 0; p + 2 < list.size(); p += 3)
        cells[list[p + 2]][list[p]][list[p + 1]] = CellCode::Empty;
    for (size_t p = 0; p + 2 < list.size(); p += 3) {
        list[p] += dx;
        list[p + 1] += dy;
        list[p + 2] += dz;
        cells[list[p + 2]][list[p]][list[p + 1]] = id;
    }
}

void LevelGrid::dropObject(int id)
{
    // Every height is tried in turn, so the block stops on the first obstacle
    // under any of its cells.
    int n = 1;
    while (n < sizeZ) {
        if (collides(id, 0, 0, -n)) break;
        ++n;
    }
    if (n - 1 > 0) moveObject(id, 0, 0, -(n - 1));
}

void LevelGrid::applyGravity(std::vector<int> ids)
{
    // One pass per entry, so a block resting on another follows it down whatever
    // their order in the list.
    for (size_t pass = 0; pass < ids.size(); ++pass)
        for (int id : ids)
            if (id != -1) dropObject(id);
}
