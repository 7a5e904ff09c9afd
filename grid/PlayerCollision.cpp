// The player's box against the level grid: walls and blocks stop it, an exit
// cell wins, a score beacon is collected.
#include "app/PlayerBox.h"

#include "grid/LevelGrid.h"

namespace {

// Index of the cell whose span along one axis holds c, counting bounds up from
// start in single precision (so a value on a boundary belongs to the upper
// cell); -1 beyond the last of count cells.
int cellAlong(float c, float start, int count)
{
    float bound = start;
    for (int i = 0; i < count; ++i) {
        bound = bound + LevelGrid::kCellSize;
        if (c < bound) return i;
    }
    return -1;
}

} // namespace

int PlayerBox::testGridCollision(LevelGrid& grid, glm::vec3 lowCorner)
{
    const glm::vec3& a = maxCorner;
    const glm::vec3& b = lowCorner;
    const float ox = grid.origin.x, oy = grid.origin.y, oz = grid.origin.z;
    // Column y ends at oz + 7.5y, so the grid starts one cell below oz along world z.
    const float zStart = oz - LevelGrid::kCellSize;
    if (oy > b.y || ox > b.x || zStart > b.z) return GridHit::Blocked;

    const glm::vec3 corners[8] = {
        {b.x, b.y, a.z}, {a.x, b.y, a.z}, {b.x, a.y, a.z}, {a.x, a.y, a.z},
        {b.x, b.y, b.z}, {a.x, b.y, b.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z},
    };
    for (const glm::vec3& c : corners) {
        const int layer = cellAlong(c.y, oy, grid.sizeZ);
        if (layer < 0) return GridHit::Blocked;
        const int row = cellAlong(c.x, ox, grid.sizeX);
        if (row < 0) return GridHit::Blocked;
        const int column = cellAlong(c.z, zStart, grid.sizeY);
        if (column < 0) return GridHit::Blocked;

        int& cell = grid.cells[layer][row][column];
        const int v = cell;
        if (v > 0 || v == CellCode::Wall) return GridHit::Blocked;
        if (v < CellCode::Exit) {
            cell = CellCode::Empty;
            return -v;
        }
        if (v == CellCode::Exit) return GridHit::Exit;
    }
    return GridHit::Free;
}
