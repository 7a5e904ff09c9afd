// Rolling a block a quarter turn about one of its bottom edges: over its
// leading face when it can, else tipping over the edge of a ledge it rests on.
#include "grid/LevelGrid.h"

#include "app/Input.h"

#include <set>
#include <utility>

namespace {

bool alongX(RollDirection d)
{
    return d == RollDirection::NegX || d == RollDirection::PosX;
}

bool towardLower(RollDirection d)
{
    return d == RollDirection::NegX || d == RollDirection::NegY;
}

} // namespace

bool LevelGrid::rollSelected(RollDirection direction)
{
    const int id = g_selectedObjectId;
    int px = 0, py = 0, pz = 0;
    // A roll pivot that does not fit ends the attempt; the tip is not tried then.
    if (findRollPivot(direction, id, px, py, pz)) return rotateCells(id, direction, px, py, pz);
    if (findTipPivot(direction, id, px, py, pz) && rotateCells(id, direction, px, py, pz)) {
        dropObject(id);
        return true;
    }
    return false;
}

bool LevelGrid::findRollPivot(RollDirection direction, int id, int& px, int& py, int& pz)
{
    const std::vector<int>& list = objectCells[indexOfId(id)];
    const bool onX = alongX(direction);
    const bool lower = towardLower(direction);
    const int axisSize = onX ? sizeX : sizeY;

    // The face that leads in the roll direction, as (layer, cross coordinate).
    int f = lower ? axisSize : -1;
    std::set<std::pair<int, int>> face;
    for (size_t p = 0; p + 2 < list.size(); p += 3) {
        const int a = onX ? list[p] : list[p + 1];
        const int w = onX ? list[p + 1] : list[p];
        const int z = list[p + 2];
        if (lower ? a < f : a > f) {
            f = a;
            face.clear();
            face.insert({z, w});
        } else if (a == f) {
            face.insert({z, w});
        }
    }

    const int n = lower ? f - 1 : f + 1;
    auto neighbour = [&](int z, int w) -> int {
        return onX ? cells[z][n][w] : cells[z][w][n];
    };

    // From the top of the face down: the pivot layer is the highest one in which
    // a face cell's neighbour has something under it to roll onto.
    int layer = face.empty() ? 0 : face.rbegin()->first;
    int cross = face.empty() ? 0 : face.rbegin()->second;
    bool supported = false;
    for (auto it = face.rbegin(); it != face.rend(); ++it) {
        const int z = it->first;
        const int w = it->second;
        if (z != layer) {
            if (supported) break;
            layer = z;
            cross = w;
        }
        if (n < 0 || n >= axisSize) return false;
        if (neighbour(z, w) != CellCode::Empty) return false;
        if (z == 0 || neighbour(z - 1, w) != CellCode::Empty) supported = true;
    }
    // Unsupported all the way down: the block rolls out over empty space and
    // gravity takes it afterwards. A block without cells gets a pivot that
    // rotateCells rejects.
    if (onX) {
        px = f;
        py = cross;
    } else {
        px = cross;
        py = f;
    }
    pz = layer;
    return true;
}

bool LevelGrid::findTipPivot(RollDirection direction, int id, int& px, int& py, int& pz)
{
    const std::vector<int>& list = objectCells[indexOfId(id)];
    const bool onX = alongX(direction);

    // The block's bottom layer, keyed (roll axis, cross axis).
    int m = sizeZ;
    std::set<std::pair<int, int>> bottom;
    for (size_t p = 0; p + 2 < list.size(); p += 3) {
        const int x = list[p], y = list[p + 1], z = list[p + 2];
        const std::pair<int, int> key = onX ? std::make_pair(x, y) : std::make_pair(y, x);
        if (z < m) {
            m = z;
            bottom.clear();
            bottom.insert(key);
        } else if (z == m) {
            bottom.insert(key);
        }
    }
    if (m == 0 || bottom.empty()) return false;

    // The supported bottom cell farthest in the roll direction.
    auto tryKey = [&](const std::pair<int, int>& key) {
        const int x = onX ? key.first : key.second;
        const int y = onX ? key.second : key.first;
        if (cells[m - 1][x][y] == CellCode::Empty) return false;
        px = x;
        py = y;
        pz = m;
        return true;
    };
    if (towardLower(direction)) {
        for (auto it = bottom.begin(); it != bottom.end(); ++it)
            if (tryKey(*it)) return true;
    } else {
        for (auto it = bottom.rbegin(); it != bottom.rend(); ++it)
            if (tryKey(*it)) return true;
    }
    return false;
}

bool LevelGrid::rotateCells(int id, RollDirection direction, int px, int py, int pz)
{
    std::vector<int>& list = objectCells[indexOfId(id)];
    const int d = static_cast<int>(direction);
    if (d < 0 || d > 3) return false;

    const std::vector<int> before = list;
    for (size_t p = 0; p + 2 < list.size(); p += 3) {
        const int x = list[p], y = list[p + 1], z = list[p + 2];
        const int dx = x - px, dy = y - py, dz = z - pz;
        switch (direction) {
        case RollDirection::NegX:
            list[p] = px - dz - 1;
            list[p + 2] = pz + dx;
            break;
        case RollDirection::PosX:
            list[p] = px + dz + 1;
            list[p + 2] = pz - dx;
            break;
        case RollDirection::NegY:
            list[p + 1] = py - dz - 1;
            list[p + 2] = pz + dy;
            break;
        case RollDirection::PosY:
            list[p + 1] = py + dz + 1;
            list[p + 2] = pz - dy;
            break;
        }
    }
    // The grid still holds the old cells, so overlap with them is allowed.
    if (collides(id, 0, 0, 0)) {
        list = before;
        return false;
    }
    for (size_t p = 0; p + 2 < before.size(); p += 3)
        cells[before[p + 2]][before[p]][before[p + 1]] = CellCode::Empty;
    for (size_t p = 0; p + 2 < list.size(); p += 3) cells[list[p + 2]][list[p]][list[p + 1]] = id;
    normaliseAnchor(id);
    return true;
}
