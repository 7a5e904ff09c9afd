// The player's box against the level grid.
#include "app/PlayerBox.h"
#include "grid/LevelGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Level 1, origin (-29.7, 0, -29.8): cell (x, y, z) spans world x from
// -29.7 + 7.5x, world y from 7.5z, world z from -37.3 + 7.5y.
float cellX(int x) { return -29.7f + 7.5f * x; }
float cellY(int z) { return 7.5f * z; }
float cellZ(int y) { return -37.3f + 7.5f * y; }

// A 4 x 3 x 4 box with its minimum corner 1 unit into cell (x, y, z), unless
// the corner is given outright.
PlayerBox boxIn(int x, int y, int z)
{
    PlayerBox b;
    b.minCorner = {cellX(x) + 1.0f, cellY(z) + 1.0f, cellZ(y) + 1.0f};
    b.maxCorner = b.minCorner + glm::vec3(4.0f, 3.0f, 4.0f);
    return b;
}

PlayerBox boxAt(glm::vec3 min, glm::vec3 max)
{
    PlayerBox b;
    b.minCorner = min;
    b.maxCorner = max;
    return b;
}

int test(PlayerBox& b, LevelGrid& g)
{
    return b.testGridCollision(g, b.minCorner);
}

float below(float v) { return std::nextafter(v, -1000.0f); }

} // namespace

TEST(PlayerBox, AttachAndUpdateFollowTheCamera)
{
    PlayerBox b;
    EXPECT_FALSE(b.attached);
    b.localMax = {2.0f, -2.0f, 2.0f};
    b.localMin = {-2.0f, -5.0f, -2.0f};
    float pos[3] = {1.0f, 9.0f, 20.0f};
    b.attach(&pos[0], &pos[1], &pos[2]);
    EXPECT_EQ(b.maxCorner, glm::vec3(3.0f, 7.0f, 22.0f));
    EXPECT_EQ(b.minCorner, glm::vec3(-1.0f, 4.0f, 18.0f));
    pos[1] = 0.25f;
    EXPECT_EQ(b.minCorner.y, 4.0f); // only update() follows
    b.update();
    EXPECT_EQ(b.minCorner, glm::vec3(-1.0f, -4.75f, 18.0f));
    EXPECT_EQ(b.maxCorner, glm::vec3(3.0f, -1.75f, 22.0f));
}

TEST(PlayerBox, CellsAndBounds)
{
    const float ox = -29.7f, oy = 0.0f, oz = -29.8f;
    const float zStart = oz - 7.5f;
    struct Case {
        const char* what;
        glm::vec3 min, max;
        int hit;
    };
    const Case cases[] = {
        {"free cell", {-6, 8, -6}, {-2, 11, -2}, GridHit::Free},
        {"bottom on the floor", {-6, oy, -6}, {-2, 3, -2}, GridHit::Free},
        {"bottom below the floor", {-6, below(oy), -6}, {-2, 3, -2}, GridHit::Blocked},
        {"side on the grid's x start", {ox, 8, -6}, {ox + 4, 11, -2}, GridHit::Free},
        {"side before the grid's x start", {below(ox), 8, -6}, {ox + 4, 11, -2}, GridHit::Blocked},
        // Along world z the grid starts at the back face; there the exit is open.
        {"side on the grid's z start", {cellX(3) + 1, cellY(5) + 1, zStart}, {cellX(3) + 5, cellY(5) + 4, zStart + 4},
         GridHit::Exit},
        {"side before the grid's z start", {cellX(3) + 1, cellY(5) + 1, below(zStart)},
         {cellX(3) + 5, cellY(5) + 4, zStart + 4}, GridHit::Blocked},
        // Over block 36 at (0, 7, 0): a corner on the layer boundary is in layer 1.
        {"bottom on a layer boundary", {cellX(0) + 1, 7.5f, cellZ(7) + 1}, {cellX(0) + 5, 10.5f, cellZ(7) + 5},
         GridHit::Free},
        {"bottom just under it", {cellX(0) + 1, below(7.5f), cellZ(7) + 1}, {cellX(0) + 5, 10.5f, cellZ(7) + 5},
         GridHit::Blocked},
        {"top at the grid's top", {-6, 50, -6}, {-2, 52.5f, -2}, GridHit::Blocked},
        {"top just under it", {-6, 50, -6}, {-2, below(52.5f), -2}, GridHit::Free},
        {"side at the last row's end", {27, 8, -6}, {ox + 60, 11, -2}, GridHit::Blocked},
        {"side just inside", {27, 8, -6}, {below(ox + 60), 11, -2}, GridHit::Free},
        {"side at the last column's end", {-6, 8, 27}, {-2, 11, oz + 60}, GridHit::Blocked},
        {"side just inside the last column", {-6, 8, 27}, {-2, 11, below(oz + 60)}, GridHit::Free},
        {"far outside", {500, 500, 500}, {504, 503, 504}, GridHit::Blocked},
        {"not a number", {NAN, 8, -6}, {NAN, 11, -2}, GridHit::Blocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelGrid g(1);
        const CellGrid before = g.cells;
        PlayerBox b = boxAt(c.min, c.max);
        EXPECT_EQ(test(b, g), c.hit);
        EXPECT_EQ(g.cells, before);
    }
}

TEST(PlayerBox, WallsBlocksExitsAndBeacons)
{
    struct Case {
        const char* what;
        int level;
        int x, y, z;
        int hit;
        bool collected;
    };
    const Case cases[] = {
        {"wall", 1, 0, 1, 1, GridHit::Blocked, false},
        {"back face", 1, 2, 0, 2, GridHit::Blocked, false},
        {"exit", 1, 4, 0, 6, GridHit::Exit, false},
        {"exit of level 2", 2, 1, 0, 9, GridHit::Exit, false},
        {"block 5", 1, 2, 5, 1, GridHit::Blocked, false},
        {"block 6", 1, 4, 3, 0, GridHit::Blocked, false},
        {"block 36", 1, 2, 8, 0, GridHit::Blocked, false},
        {"block 37", 1, 6, 5, 0, GridHit::Blocked, false},
        {"block 12 of level 2", 2, 1, 4, 6, GridHit::Blocked, false},
        {"beacon 9", 1, 1, 5, 4, 9, true},
        {"beacon 13, low", 1, 7, 1, 2, 13, true},
        {"beacon 13, high", 1, 7, 4, 5, 13, true},
        {"beacon 71", 2, 7, 3, 8, 71, true},
        {"beacon 81", 2, 7, 3, 5, 81, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelGrid g(c.level);
        const CellGrid before = g.cells;
        PlayerBox b = boxIn(c.x, c.y, c.z);
        EXPECT_EQ(test(b, g), c.hit);
        if (c.collected) {
            CellGrid expected = before;
            expected[c.z][c.x][c.y] = CellCode::Empty;
            EXPECT_EQ(g.cells, expected);
            // Collected once: the same box is free now.
            EXPECT_EQ(test(b, g), GridHit::Free);
        } else {
            EXPECT_EQ(g.cells, before);
        }
    }
}

TEST(PlayerBox, BothCellsOfBeacon13)
{
    LevelGrid g(1);
    PlayerBox low = boxIn(7, 1, 2), high = boxIn(7, 4, 5);
    EXPECT_EQ(test(low, g), 13);
    EXPECT_EQ(g.cells[5][7][4], -13);
    EXPECT_EQ(test(high, g), 13);
    EXPECT_EQ(test(low, g), GridHit::Free);
    EXPECT_EQ(test(high, g), GridHit::Free);
}

TEST(PlayerBox, FirstCornerDecides)
{
    // Beacon 9 at (1, 5, 4) sits on a wall: a box reaching down into the wall is
    // stopped by a lower corner first, and the beacon stays.
    {
        LevelGrid g(1);
        PlayerBox b = boxAt({cellX(1) + 1, cellY(4) - 1, cellZ(5) + 1}, {cellX(1) + 5, cellY(4) + 2, cellZ(5) + 5});
        EXPECT_EQ(test(b, g), GridHit::Blocked);
        EXPECT_EQ(g.cells[4][1][5], -9);
    }
    // Corners with the larger world z come first: a box across the beacon's column
    // and a walled one gets whichever lies on its larger-z side.
    {
        LevelGrid g(1);
        g.cells[4][1][4] = CellCode::Wall;
        PlayerBox b = boxAt({cellX(1) + 1, cellY(4) + 1, cellZ(4) + 5}, {cellX(1) + 5, cellY(4) + 4, cellZ(5) + 2});
        EXPECT_EQ(test(b, g), 9);
    }
    {
        LevelGrid g(1);
        g.cells[4][1][6] = CellCode::Wall;
        PlayerBox b = boxAt({cellX(1) + 1, cellY(4) + 1, cellZ(5) + 5}, {cellX(1) + 5, cellY(4) + 4, cellZ(6) + 2});
        EXPECT_EQ(test(b, g), GridHit::Blocked);
        EXPECT_EQ(g.cells[4][1][5], -9);
    }
}

TEST(PlayerBox, CornersInTheirOrder)
{
    // A box across a cell boundary on every axis, so that each corner lies in a
    // cell of its own: x in row 3 or 4, height in layer 1 or 2, z in column 4 or 5.
    const glm::vec3 lo(0.3f - 2.0f, 15.0f - 1.5f, 0.2f - 2.0f), hi(0.3f + 2.0f, 15.0f + 1.5f, 0.2f + 2.0f);
    // The corners in the order they are examined: low or high x, height, z.
    const bool order[8][3] = {
        {false, false, true}, {true, false, true}, {false, true, true}, {true, true, true},
        {false, false, false}, {true, false, false}, {false, true, false}, {true, true, false},
    };
    auto cellOf = [](const bool* c) -> std::array<int, 3> {  // layer, row, column
        return {c[1] ? 2 : 1, c[0] ? 4 : 3, c[2] ? 5 : 4};
    };
    // A beacon in corner k's cell and a wall in corner k + 1's: the beacon is met first.
    for (int k = 0; k + 1 < 8; ++k) {
        SCOPED_TRACE(k + 1);
        LevelGrid g(1);
        for (auto& layer : g.cells)
            for (auto& row : layer) std::fill(row.begin(), row.end(), CellCode::Empty);
        const std::array<int, 3> beacon = cellOf(order[k]), wall = cellOf(order[k + 1]);
        g.cells[beacon[0]][beacon[1]][beacon[2]] = -9;
        g.cells[wall[0]][wall[1]][wall[2]] = CellCode::Wall;
        PlayerBox b = boxAt(lo, hi);
        EXPECT_EQ(test(b, g), 9);
        EXPECT_EQ(g.cells[beacon[0]][beacon[1]][beacon[2]], CellCode::Empty);
    }
}
