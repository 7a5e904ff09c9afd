// Level layouts: what the two levels hold, and loading one over the other.
#include "grid_helpers.h"

#include "app/Levels.h"

#include <map>
#include <sstream>
#include <string>

namespace {

// Per-kind counts of a grid's non-empty cells; blockCells is keyed by block id, beaconCells by the
// negated cell value, so a cell holding -9 counts under 9.
struct Census {
    int nonEmpty = 0, walls = 0, exits = 0, beacons = 0;
    std::map<int, int> blockCells; // id -> cell count
    std::map<int, int> beaconCells;
};

// Each cell falls into exactly one bucket: walls and exits by their codes, any value below
// CellCode::Exit as a beacon, and every other non-empty value as a block cell.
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

// The totals add up: level 1 has 72 + 4 + 12 + 3 = 91 non-empty cells, and level 2 has 96 + 4 + 18
// + 2 = 120.
const LayoutCase kLayouts[] = {
    // 52 + 20 walls, 4 exits, 12 block cells, 3 beacon cells.
    {1, 7, 91, 72, 4, {{5, 4}, {6, 1}, {36, 4}, {37, 3}}, {{9, 1}, {13, 2}},
     {{3, 0, 5}, {4, 0, 5}, {3, 0, 6}, {4, 0, 6}}},
    // 76 + 20 walls, 4 exits, 18 block cells, 2 beacon cells.
    {2, 10, 120, 96, 4, {{2, 6}, {3, 2}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {10, 2}, {11, 1}, {12, 2}},
     {{71, 1}, {81, 1}}, {{1, 0, 8}, {2, 0, 8}, {1, 0, 9}, {2, 0, 9}}},
};

// The layouts written out cell by cell, in [z][x][y] order as cells[z][x][y].
struct LayoutEntry {
    int value;
    const char* cells;
};

// Lists are written in [z][x][y] order, the reverse of Cell's x, y, z: the exit "[5][3][0]" is
// Cell {3, 0, 5}, the first exit cell in kLayouts.
struct LayoutTable {
    int level;
    int sizeZ;
    const char* exits;
    std::vector<LayoutEntry> entries;
};

const LayoutTable kTables[] = {
    {1, 7, "[5][3][0] [5][4][0] [6][3][0] [6][4][0]",
     {
         {5, "[0][2][3] [0][2][4] [0][2][5] [1][2][5]"},
         {6, "[0][4][3]"},
         {36, "[0][0][7] [0][1][7] [0][2][7] [0][2][8]"},
         {37, "[0][5][5] [0][6][5] [1][5][5]"},
         {-1, "[1][0][1] [1][0][2] [1][1][1] [1][1][2] [1][6][1] [1][6][2] [1][7][1] [1][7][2] "
              "[3][0][5] [3][0][6] [3][1][5] [3][1][6] [4][3][1] [4][3][2] [4][4][1] [4][4][2] "
              "[4][6][4] [4][6][5] [4][7][4] [4][7][5]"},
         {-9, "[4][1][5]"},
         {-13, "[2][7][1] [5][7][4]"},
     }},
    {2, 10, "[8][1][0] [8][2][0] [9][1][0] [9][2][0]",
     {
         {2, "[0][1][3] [0][1][4] [0][1][5] [0][2][3] [0][2][4] [0][2][5]"},
         {3, "[0][7][5] [0][7][6]"},
         {4, "[0][2][8]"},
         {5, "[0][5][6]"},
         {6, "[0][6][4]"},
         {7, "[0][5][2] [1][5][2]"},
         {10, "[5][0][4] [5][0][5]"},
         {11, "[5][1][6]"},
         {12, "[5][1][4] [6][1][4]"},
         {-1, "[4][0][4] [4][0][5] [4][0][6] [4][1][4] [4][1][5] [4][1][6] [4][2][4] [4][3][4] "
              "[4][4][4] [4][5][4] [4][6][3] [4][6][4] [4][7][3] [4][7][4] [7][1][1] [7][2][1] "
              "[7][6][3] [7][6][4] [7][7][3] [7][7][4]"},
         {-71, "[8][7][3]"},
         {-81, "[5][7][3]"},
     }},
};

// Sets every "[z][x][y]" cell of the list to value.
void fill(CellGrid& cells, const char* list, int value)
{
    std::istringstream in(list);
    char bracket;
    int z, x, y;
    // Each bracket is read into one char, skipping spaces. The loop ends at the first read that
    // fails, so a malformed list fills only the cells before the fault.
    while (in >> bracket >> z >> bracket >> bracket >> x >> bracket >> bracket >> y >> bracket)
        cells[z][x][y] = value;
}

} // namespace

TEST(GridLayout, EveryCellMatchesTheLayoutTable)
{
    for (const LayoutTable& t : kTables) {
        SCOPED_TRACE(t.level);
        // Every cell starts at 0 and the y = 0 column of each layer is wall. Exits are filled next
        // and the entries last, so an entry listing an exit cell would overwrite it.
        CellGrid expected(t.sizeZ, std::vector<std::vector<int>>(8, std::vector<int>(9, 0)));
        for (auto& layer : expected)
            for (auto& row : layer) row[0] = CellCode::Wall;
        fill(expected, t.exits, CellCode::Exit);
        for (const LayoutEntry& e : t.entries) fill(expected, e.cells, e.value);

        const LevelGrid g(t.level);
        // Stops here on a wrong shape, so the loops below never index past the grid's arrays.
        ASSERT_TRUE(hasShape(g, 8, 9, t.sizeZ));
        for (int z = 0; z < t.sizeZ; ++z)
            for (int x = 0; x < 8; ++x)
                for (int y = 0; y < 9; ++y)
                    EXPECT_EQ(expected[z][x][y], g.cells[z][x][y])
                        << "cell [" << z << "][" << x << "][" << y << "]";
    }
}

TEST(GridLayout, LevelsHoldTheirCells)
{
    // Fills g_levelObjectIds, which is read below.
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
        // The -1 entries of the level list are skipped. A listed id missing from the grid gets a
        // count of 0, which fails the comparison, so the check catches both missing and unlisted
        // blocks.
        for (int id : g_levelObjectIds[lc.level - 1])
            if (id != -1) listed[id] = c.blockCells.count(id) ? c.blockCells.at(id) : 0;
        EXPECT_EQ(listed, c.blockCells);

        // Fresh history: slot 0 holds the layout.
        EXPECT_EQ(g.historyPos, 0);
        EXPECT_EQ(g.historyTop, 0);
        EXPECT_FALSE(g.redoAllowed);
        EXPECT_EQ(g.historyCells[0], g.cells);
        ASSERT_EQ(g.historyMatrices.size(), 11u);
        // Eleven matrices, one per history slot, all identity on a fresh load.
        for (const glm::mat4& m : g.historyMatrices) EXPECT_EQ(m, glm::mat4(1.0f));
    }
}

TEST(GridLayout, SpotCells)
{
    LevelGrid one(1), two(2);
    // Cells are given as x, y, z: {7, 1, 2} is the table's "[2][7][1]".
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
        // Moving a block and clearing a beacon make any partial reload by the failed setupLevel
        // show up as a difference.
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
    // With no cells the history has nothing to restore, so both directions hand back the marker,
    // which has 1000 at [0][0].
    EXPECT_EQ(g.undoRedo(HistoryOp::Undo)[0][0], 1000.0f);
    EXPECT_EQ(g.undoRedo(HistoryOp::Redo)[0][0], 1000.0f);
    int x = 7;
    // The same variable is passed as all three outputs, so any write by firstCell would change x.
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
    // Pushes with distinct matrices, so the check after the level change shows that these are the
    // matrices that remain.
    g.pushHistory(glm::mat4(2.0f));
    at(g, {1, 5, 4}) = CellCode::Empty;
    at(g, {7, 1, 2}) = CellCode::Empty;
    g.pushHistory(glm::mat4(3.0f));
    const std::vector<glm::mat4> matrices = g.historyMatrices;

    ASSERT_TRUE(g.setupLevel(2));
    // setupLevel alone replaces the cells, shape and origin, but not the block index.
    EXPECT_EQ(g.cells, fresh.cells);
    EXPECT_TRUE(hasShape(g, 8, 9, 10));
    EXPECT_EQ(g.origin, fresh.origin);
    // Until the caller rebuilds, the index still describes level 1.
    EXPECT_EQ(g.objectIds, (std::vector<int>{36, 5, 6, 37}));

    // The rebuild must follow setupLevel before any block lookup, or ids and cell lists would
    // still be level 1's.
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
