// Rolling the selected block: over its leading face, tipping over a ledge, and
// the ways a roll fails.
#include "grid_helpers.h"

#include "app/Input.h"

namespace {

struct RollCase {
    const char* what;
    bool level1;                // level 1's layout, else an empty grid of its sizes
    std::vector<Cell> walls;    // added walls
    std::vector<Cell> block;    // block 50 added, when not empty
    int id;
    RollDirection direction;
    bool rolls;
    std::vector<Cell> after;    // the block's cells after a roll
    Cell anchor;
};

const RollCase kRolls[] = {
    {"single cell +x", true, {}, {}, 6, RollDirection::PosX, true, {{5, 3, 0}}, {5, 3, 0}},
    {"single cell -x", true, {}, {}, 6, RollDirection::NegX, true, {{3, 3, 0}}, {3, 3, 0}},
    {"single cell -y", true, {}, {}, 6, RollDirection::NegY, true, {{4, 2, 0}}, {4, 2, 0}},
    {"single cell +y", true, {}, {}, 6, RollDirection::PosY, true, {{4, 4, 0}}, {4, 4, 0}},
    {"column lies down", false, {}, {{3, 4, 0}, {3, 4, 1}}, 50, RollDirection::PosX, true,
     {{4, 4, 0}, {5, 4, 0}}, {4, 4, 0}},
    {"bar stands up", false, {}, {{4, 4, 0}, {5, 4, 0}}, 50, RollDirection::NegX, true,
     {{3, 4, 0}, {3, 4, 1}}, {3, 4, 0}},
    {"column lies down onto a wall", false, {{4, 4, 0}}, {{3, 4, 0}, {3, 4, 1}}, 50,
     RollDirection::PosX, true, {{3, 4, 1}, {4, 4, 1}}, {3, 4, 1}},
    {"block 5 -y", true, {}, {}, 5, RollDirection::NegY, true,
     {{2, 2, 0}, {2, 2, 1}, {2, 2, 2}, {2, 1, 2}}, {2, 2, 0}},
    {"tip over a ledge +x", false, {{3, 4, 0}, {5, 4, 1}}, {{3, 4, 1}, {4, 4, 1}}, 50,
     RollDirection::PosX, true, {{4, 4, 0}, {4, 4, 1}}, {4, 4, 0}},
    {"tip over a ledge -x", false, {{4, 4, 0}, {2, 4, 1}}, {{3, 4, 1}, {4, 4, 1}}, 50,
     RollDirection::NegX, true, {{3, 4, 0}, {3, 4, 1}}, {3, 4, 0}},
    // The tip leaves the block standing in the air; it then drops to the floor.
    {"tip, then drop", false, {{3, 4, 1}, {5, 4, 2}}, {{3, 4, 2}, {4, 4, 2}}, 50,
     RollDirection::PosX, true, {{4, 4, 0}, {4, 4, 1}}, {4, 4, 0}},
    {"tip over a ledge -y", false, {{4, 5, 0}, {4, 3, 1}}, {{4, 4, 1}, {4, 5, 1}}, 50,
     RollDirection::NegY, true, {{4, 4, 0}, {4, 4, 1}}, {4, 4, 0}},
    // Nothing under the neighbour: the block rolls out over empty space and is left
    // for gravity.
    {"roll over empty space", false, {}, {{3, 4, 3}}, 50, RollDirection::PosY, true,
     {{3, 5, 3}}, {3, 5, 3}},
    {"block 36 at the -x edge", true, {}, {}, 36, RollDirection::NegX, false, {}, {}},
    {"block 36 at the +y edge", true, {}, {}, 36, RollDirection::PosY, false, {}, {}},
    {"turn collides, no tip", true, {}, {}, 5, RollDirection::PosY, false, {}, {}},
    // The roll over (5, 4, 1) would stand the bar up into the wall at (5, 4, 2);
    // a tip about its held cell (3, 4, 1) would fit, but is not tried.
    {"turn collides, the tip that would fit is not tried", false, {{3, 4, 0}, {5, 4, 2}},
     {{3, 4, 1}, {4, 4, 1}}, 50, RollDirection::PosX, false, {}, {}},
    {"neighbour blocked, no support for a tip", false, {{4, 4, 0}}, {{3, 4, 0}}, 50,
     RollDirection::PosX, false, {}, {}},
    {"tipped turn leaves the grid", false, {{0, 4, 0}}, {{0, 4, 1}, {1, 4, 1}}, 50,
     RollDirection::NegX, false, {}, {}},
    {"nothing selected", true, {}, {}, -1, RollDirection::PosX, false, {}, {}},
};

LevelGrid gridFor(const RollCase& c)
{
    LevelGrid g = c.level1 ? LevelGrid(1) : emptyGrid();
    put(g, CellCode::Wall, c.walls);
    put(g, 50, c.block);
    g.rebuildIndex(true);
    return g;
}

} // namespace

TEST(GridRoll, WorkedExamples)
{
    for (const RollCase& c : kRolls) {
        SCOPED_TRACE(c.what);
        LevelGrid g = gridFor(c);
        const CellGrid before = g.cells;
        const auto index = g.objectCells;
        const size_t blockCells = c.id > 0 ? indexedCells(g, c.id).size() : 0;

        g_selectedObjectId = c.id;
        const bool rolled = g.rollSelected(c.direction);
        g_selectedObjectId = -1;

        ASSERT_EQ(rolled, c.rolls);
        if (!rolled) {
            EXPECT_EQ(g.cells, before);
            if (c.id > 0) {
                EXPECT_EQ(g.objectCells, index);
            }
            continue;
        }
        const std::vector<Cell> cells = indexedCells(g, c.id);
        EXPECT_EQ(cells.size(), blockCells);
        EXPECT_EQ(cellSet(cells), cellSet(c.after));
        EXPECT_EQ(cells.front(), c.anchor);
        EXPECT_TRUE(indexIsExact(g));
        // Nothing but the block's own cells changed.
        for (int z = 0; z < g.sizeZ; ++z)
            for (int x = 0; x < g.sizeX; ++x)
                for (int y = 0; y < g.sizeY; ++y)
                    if (before[z][x][y] != c.id && g.cells[z][x][y] != c.id) {
                        EXPECT_EQ(g.cells[z][x][y], before[z][x][y]) << x << "," << y << "," << z;
                    }
    }
}

TEST(GridRoll, PivotsOfTheWorkedExamples)
{
    struct Case {
        const char* what;
        std::vector<Cell> walls;
        std::vector<Cell> block;
        RollDirection direction;
        bool tip;
        int axis, layer; // the pivot's roll-axis coordinate and layer
    };
    const Case cases[] = {
        {"column +x", {}, {{3, 4, 0}, {3, 4, 1}}, RollDirection::PosX, false, 3, 0},
        {"bar -x", {}, {{4, 4, 0}, {5, 4, 0}}, RollDirection::NegX, false, 4, 0},
        {"column +x onto a wall", {{4, 4, 0}}, {{3, 4, 0}, {3, 4, 1}}, RollDirection::PosX, false, 3, 1},
        {"column +y", {}, {{3, 4, 0}, {3, 4, 1}}, RollDirection::PosY, false, 4, 0},
        {"tip +x", {{3, 4, 0}, {5, 4, 1}}, {{3, 4, 1}, {4, 4, 1}}, RollDirection::PosX, true, 3, 1},
        {"tip -x", {{4, 4, 0}, {2, 4, 1}}, {{3, 4, 1}, {4, 4, 1}}, RollDirection::NegX, true, 4, 1},
        // With both bottom cells held, the tip goes over the one farthest ahead.
        {"tip +x, both held", {{3, 4, 0}, {4, 4, 0}}, {{3, 4, 1}, {4, 4, 1}}, RollDirection::PosX, true, 4, 1},
        {"tip -x, both held", {{3, 4, 0}, {4, 4, 0}}, {{3, 4, 1}, {4, 4, 1}}, RollDirection::NegX, true, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelGrid g = emptyGrid();
        put(g, CellCode::Wall, c.walls);
        put(g, 50, c.block);
        g.rebuildIndex(true);
        int p[3] = {-9, -9, -9};
        const bool found = c.tip ? g.findTipPivot(c.direction, 50, p[0], p[1], p[2])
                                 : g.findRollPivot(c.direction, 50, p[0], p[1], p[2]);
        ASSERT_TRUE(found);
        const bool onX = c.direction == RollDirection::NegX || c.direction == RollDirection::PosX;
        EXPECT_EQ(onX ? p[0] : p[1], c.axis);
        EXPECT_EQ(p[2], c.layer);
    }

    // Level 1's block 5 rolled +y finds its pivot, but the turn runs into block 36.
    LevelGrid g(1);
    int px = -9, py = -9, pz = -9;
    ASSERT_TRUE(g.findRollPivot(RollDirection::PosY, 5, px, py, pz));
    EXPECT_EQ(py, 5);
    EXPECT_EQ(pz, 0);
    const CellGrid before = g.cells;
    const auto index = g.objectCells;
    EXPECT_FALSE(g.rotateCells(5, RollDirection::PosY, px, py, pz));
    EXPECT_EQ(g.cells, before);
    EXPECT_EQ(g.objectCells, index);
}

TEST(GridRoll, FailedSearchesLeaveTheirOutputs)
{
    LevelGrid g(1);
    int px = -9, py = -9, pz = -9;
    // Block 36 on the floor: the -x face is at the grid's edge, and it cannot tip.
    EXPECT_FALSE(g.findRollPivot(RollDirection::NegX, 36, px, py, pz));
    EXPECT_FALSE(g.findTipPivot(RollDirection::NegX, 36, px, py, pz));
    EXPECT_FALSE(g.findTipPivot(RollDirection::PosX, -1, px, py, pz));
    EXPECT_EQ((Cell{px, py, pz}), (Cell{-9, -9, -9}));

    // A direction outside the four is refused.
    const CellGrid before = g.cells;
    EXPECT_FALSE(g.rotateCells(6, static_cast<RollDirection>(4), 4, 3, 0));
    EXPECT_FALSE(g.rotateCells(6, static_cast<RollDirection>(-1), 4, 3, 0));
    EXPECT_EQ(g.cells, before);
}

TEST(GridRoll, RollingFourTimesAroundComesBack)
{
    // A two-cell column rolled +x, +y, -x, -y on an empty floor: each roll keeps
    // the shape and the index exact.
    LevelGrid g = emptyGrid();
    put(g, 50, {{3, 4, 0}, {3, 4, 1}});
    g.rebuildIndex(true);
    g_selectedObjectId = 50;
    const RollDirection path[] = {RollDirection::PosX, RollDirection::NegX, RollDirection::PosY,
                                  RollDirection::NegY};
    for (RollDirection d : path) {
        ASSERT_TRUE(g.rollSelected(d));
        EXPECT_TRUE(indexIsExact(g));
        EXPECT_EQ(indexedCells(g, 50).size(), 2u);
    }
    g_selectedObjectId = -1;
    EXPECT_EQ(cellSet(indexedCells(g, 50)), (std::set<Cell>{{3, 4, 0}, {3, 4, 1}}));
}
