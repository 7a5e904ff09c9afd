// Level layouts: what the two levels hold, and loading one over the other.
#include "grid_helpers.h"

#include "app/Levels.h"

#include <map>

namespace {

struct Census {
    int nonEmpty = 0, walls = 0, exits = 0, beacons = 0;
    std::map<int, int> blockCells; // id -> cell count
    std::map<int, int> beaconCells;
};

Census census(const LevelGrid& g)
{
    Census c;
    for (const auto& layer : g.cells)
        for (const auto& row : layer)
            for (int v : row) {
                if (v == CellCode::Empty) continue;
                ++c.nonEmpty;
                if (v == CellCode::Wall) ++c.walls;
                else if (v == CellCode::Exit) ++c.exits;
                else if (v < CellCode::Exit) ++c.beacons, ++c.beaconCells[-v];
                else ++c.blockCells[v];
            }
    return c;
}

struct LayoutCase {
    int level;
    int sizeZ;
    int nonEmpty, walls, exits;
    std::map<int, int> blockCells;
    std::map<int, int> beaconCells;
    std::vector<Cell> exitCells;
};

const LayoutCase kLayouts[] = {
    // 52 + 20 walls, 4 exits, 12 block cells, 3 beacon cells.
    {1, 7, 91, 72, 4, {{5, 4}, {6, 1}, {36, 4}, {37, 3}}, {{9, 1}, {13, 2}},
     {{3, 0, 5}, {4, 0, 5}, {3, 0, 6}, {4, 0, 6}}},
    // 76 + 20 walls, 4 exits, 18 block cells, 2 beacon cells.
    {2, 10, 120, 96, 4, {{2, 6}, {3, 2}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {10, 2}, {11, 1}, {12, 2}},
     {{71, 1}, {81, 1}}, {{1, 0, 8}, {2, 0, 8}, {1, 0, 9}, {2, 0, 9}}},
};

} // namespace

TEST(GridLayout, LevelsHoldTheirCells)
{
    initLevels();
    for (const LayoutCase& lc : kLayouts) {
        SCOPED_TRACE(lc.level);
        LevelGrid g(lc.level);
        EXPECT_TRUE(hasShape(g, 8, 9, lc.sizeZ));
        EXPECT_FLOAT_EQ(g.origin.x, -29.7f);
        EXPECT_FLOAT_EQ(g.origin.y, 0.0f);
        EXPECT_FLOAT_EQ(g.origin.z, -29.8f);

        const Census c = census(g);
        EXPECT_EQ(c.nonEmpty, lc.nonEmpty);
        EXPECT_EQ(c.walls, lc.walls);
        EXPECT_EQ(c.exits, lc.exits);
        EXPECT_EQ(c.blockCells, lc.blockCells);
        EXPECT_EQ(c.beaconCells, lc.beaconCells);
        for (const Cell& e : lc.exitCells) EXPECT_EQ(at(g, e), CellCode::Exit);

        // The back face is wall or exit on every layer.
        for (int z = 0; z < g.sizeZ; ++z)
            for (int x = 0; x < g.sizeX; ++x)
                EXPECT_TRUE(g.cells[z][x][0] == CellCode::Wall || g.cells[z][x][0] == CellCode::Exit);

        // The grid's blocks are exactly the level table's ids.
        std::map<int, int> listed;
        for (int id : g_levelObjectIds[lc.level - 1])
            if (id != -1) listed[id] = c.blockCells.count(id) ? c.blockCells.at(id) : 0;
        EXPECT_EQ(listed, c.blockCells);

        // Fresh history: slot 0 holds the layout.
        EXPECT_EQ(g.historyPos, 0);
        EXPECT_EQ(g.historyTop, 0);
        EXPECT_FALSE(g.redoAllowed);
        EXPECT_EQ(g.historyCells[0], g.cells);
        ASSERT_EQ(g.historyMatrices.size(), 11u);
        for (const glm::mat4& m : g.historyMatrices) EXPECT_EQ(m, glm::mat4(1.0f));
    }
}

TEST(GridLayout, SpotCells)
{
    LevelGrid one(1), two(2);
    EXPECT_EQ(at(one, {7, 1, 2}), -13);
    EXPECT_EQ(at(one, {7, 4, 5}), -13);
    EXPECT_EQ(at(one, {1, 5, 4}), -9);
    EXPECT_EQ(at(two, {2, 8, 0}), 4); // last column
    EXPECT_EQ(at(two, {7, 3, 8}), -71);
    EXPECT_EQ(at(two, {7, 3, 5}), -81);
    // The ledges in front of the exits, one layer below them.
    for (const Cell& c : std::vector<Cell>{{3, 1, 4}, {3, 2, 4}, {4, 1, 4}, {4, 2, 4}})
        EXPECT_EQ(at(one, c), CellCode::Wall);
    for (const Cell& c : std::vector<Cell>{{1, 1, 7}, {2, 1, 7}}) EXPECT_EQ(at(two, c), CellCode::Wall);
}

TEST(GridLayout, UnknownLevelChangesNothing)
{
    for (int level : {0, 3, -1}) {
        SCOPED_TRACE(level);
        LevelGrid g(1);
        g.moveObject(6, 1, 0, 0);
        at(g, {1, 5, 4}) = CellCode::Empty;
        const CellGrid before = g.cells;
        const std::vector<int> ids = g.objectIds;
        EXPECT_FALSE(g.setupLevel(level));
        EXPECT_EQ(g.cells, before);
        EXPECT_TRUE(hasShape(g, 8, 9, 7));
        EXPECT_EQ(g.origin, glm::vec3(-29.7f, 0.0f, -29.8f));
        EXPECT_EQ(g.objectIds, ids);
    }
}

TEST(GridLayout, ConstructedForUnknownLevelIsEmptyAndSafe)
{
    LevelGrid g(3);
    EXPECT_TRUE(hasShape(g, 0, 0, 0));
    EXPECT_TRUE(g.objectIds.empty());
    EXPECT_EQ(g.historyPos, 0);
    EXPECT_EQ(g.historyTop, 0);
    EXPECT_EQ(g.undoRedo(HistoryOp::Undo)[0][0], 1000.0f);
    EXPECT_EQ(g.undoRedo(HistoryOp::Redo)[0][0], 1000.0f);
    int x = 7;
    EXPECT_FALSE(g.firstCell(5, x, x, x));
    EXPECT_EQ(x, 7);
}

TEST(GridLayout, SecondLevelOverPlayedFirstLeavesNoTrace)
{
    const LevelGrid fresh(2);

    LevelGrid g(1);
    // Play level 1: slides, collected beacons, history steps.
    g.moveObject(6, 1, 0, 0);
    g.moveObject(36, 0, -1, 0);
    g.pushHistory(glm::mat4(2.0f));
    at(g, {1, 5, 4}) = CellCode::Empty;
    at(g, {7, 1, 2}) = CellCode::Empty;
    g.pushHistory(glm::mat4(3.0f));
    const std::vector<glm::mat4> matrices = g.historyMatrices;

    ASSERT_TRUE(g.setupLevel(2));
    EXPECT_EQ(g.cells, fresh.cells);
    EXPECT_TRUE(hasShape(g, 8, 9, 10));
    EXPECT_EQ(g.origin, fresh.origin);
    // Until the caller rebuilds, the index still describes level 1.
    EXPECT_EQ(g.objectIds, (std::vector<int>{36, 5, 6, 37}));

    g.rebuildIndex(true);
    EXPECT_EQ(g.objectIds, fresh.objectIds);
    EXPECT_EQ(g.objectCells, fresh.objectCells);
    EXPECT_TRUE(indexIsExact(g));
    EXPECT_EQ(g.historyPos, 0);
    EXPECT_EQ(g.historyTop, 0);
    EXPECT_FALSE(g.redoAllowed);
    EXPECT_EQ(g.historyCells[0], fresh.cells);
    // The history matrices outlive the level change.
    EXPECT_EQ(g.historyMatrices, matrices);
}
