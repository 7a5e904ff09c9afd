// Block index, collision, slides, drops and gravity.
#include "grid_helpers.h"

#include "app/Levels.h"

TEST(GridIndex, IdsAndAnchorsFollowTheScan)
{
    struct Anchor {
        int id;
        Cell cell;
    };
    struct Case {
        int level;
        std::vector<int> ids;
        std::vector<Anchor> anchors;
    };
    const Case cases[] = {
        {1, {36, 5, 6, 37}, {{36, {0, 7, 0}}, {5, {2, 5, 0}}, {6, {4, 3, 0}}, {37, {5, 5, 0}}}},
        {2,
         {2, 4, 5, 7, 6, 3, 10, 11, 12},
         {{2, {1, 5, 0}}, {4, {2, 8, 0}}, {5, {5, 6, 0}}, {7, {5, 2, 0}}, {6, {6, 4, 0}},
          {3, {7, 6, 0}}, {10, {0, 5, 5}}, {11, {1, 6, 5}}, {12, {1, 4, 5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        LevelGrid g(c.level);
        EXPECT_EQ(g.objectIds, c.ids);
        EXPECT_TRUE(indexIsExact(g));
        for (const Anchor& a : c.anchors) {
            SCOPED_TRACE(a.id);
            int x = -5, y = -5, z = -5;
            ASSERT_TRUE(g.firstCell(a.id, x, y, z));
            EXPECT_EQ((Cell{x, y, z}), a.cell);
        }
        EXPECT_EQ(g.objectIds, c.ids); // looking up known ids adds nothing
    }
}

TEST(GridIndex, UnknownIdGetsAnEmptyEntry)
{
    LevelGrid g(1);
    const CellGrid before = g.cells;
    int x = 11, y = 12, z = 13;
    EXPECT_FALSE(g.firstCell(-1, x, y, z));
    EXPECT_EQ((Cell{x, y, z}), (Cell{11, 12, 13}));
    EXPECT_EQ(g.objectIds, (std::vector<int>{36, 5, 6, 37, -1}));
    EXPECT_TRUE(g.objectCells.at(4).empty());

    // Everything treats the empty entry as a block that cannot move.
    EXPECT_TRUE(g.collides(-1, 0, 0, 0));
    EXPECT_FALSE(g.normaliseAnchor(-1));
    EXPECT_EQ(g.findCellIndex(-1, 0, 0, 0), -1);
    g.dropObject(-1);
    g.moveObject(-1, 1, 0, 0);
    g.applyGravity({-1, 99});
    EXPECT_EQ(g.cells, before);
    EXPECT_EQ(g.objectIds, (std::vector<int>{36, 5, 6, 37, -1, 99}));

    // A rebuild forgets such entries.
    g.rebuildIndex(false);
    EXPECT_EQ(g.objectIds, (std::vector<int>{36, 5, 6, 37}));
}

TEST(GridIndex, FindCellAndNormaliseAnchor)
{
    LevelGrid g(1);
    // Block 5 in scan order: (2,5,0), (2,4,0), (2,3,0), (2,5,1).
    EXPECT_EQ(g.findCellIndex(5, 2, 5, 0), 0);
    EXPECT_EQ(g.findCellIndex(5, 2, 3, 0), 6);
    EXPECT_EQ(g.findCellIndex(5, 2, 5, 1), 9);
    EXPECT_EQ(g.findCellIndex(5, 2, 6, 0), -1);

    // Put the anchor last: normalising swaps it back to the front and leaves the
    // middle of the list in place.
    std::vector<int>& list = g.objectCells.at(g.indexOfId(5));
    list = {2, 5, 1, 2, 4, 0, 2, 3, 0, 2, 5, 0};
    EXPECT_TRUE(g.normaliseAnchor(5));
    EXPECT_EQ(list, (std::vector<int>{2, 5, 0, 2, 4, 0, 2, 3, 0, 2, 5, 1}));
    EXPECT_TRUE(g.normaliseAnchor(5));
    EXPECT_EQ(list, (std::vector<int>{2, 5, 0, 2, 4, 0, 2, 3, 0, 2, 5, 1}));
    EXPECT_TRUE(indexIsExact(g));

    // A cell missing from the list cannot be made the anchor.
    list = {2, 4, 0, 2, 3, 0, 2, 5, 1};
    EXPECT_FALSE(g.normaliseAnchor(5));
}

namespace {

// The slide as the overview does it: test, move, drop.
bool slide(LevelGrid& g, int id, int dx, int dy, int dz)
{
    if (g.collides(id, dx, dy, dz)) return false;
    g.moveObject(id, dx, dy, dz);
    g.dropObject(id);
    return true;
}

} // namespace

TEST(GridSlide, BlockedSlidesChangeNothing)
{
    struct Case {
        const char* what;
        std::vector<Cell> extraBlock; // block 50, added to level 1
        int id;
        int dx, dy, dz;
    };
    const Case cases[] = {
        {"wall", {{1, 3, 1}}, 50, 0, -1, 0},
        {"exit", {{3, 1, 5}}, 50, 0, -1, 0},
        {"beacon", {{2, 5, 4}}, 50, -1, 0, 0},
        {"other block", {{3, 3, 0}}, 6, -1, 0, 0},
        {"grid side -x", {}, 36, -1, 0, 0},
        {"grid side +x", {{7, 4, 0}}, 50, 1, 0, 0},
        {"grid side -y", {{3, 0, 2}}, 50, 0, -1, 0}, // block set into the back face
        {"grid side +y", {}, 36, 0, 1, 0},
        {"grid side -z", {}, 6, 0, 0, -1},
        {"grid side +z", {{3, 4, 6}}, 50, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelGrid g(1);
        if (!c.extraBlock.empty()) {
            put(g, 50, c.extraBlock);
            g.rebuildIndex(true);
        }
        const CellGrid before = g.cells;
        const auto index = g.objectCells;
        EXPECT_TRUE(g.collides(c.id, c.dx, c.dy, c.dz));
        EXPECT_FALSE(slide(g, c.id, c.dx, c.dy, c.dz));
        EXPECT_EQ(g.cells, before);
        EXPECT_EQ(g.objectCells, index);
    }
}

TEST(GridSlide, FreeSlidesMoveTheBlockAndKeepItsAnchor)
{
    LevelGrid g(1);
    for (int id : {36, 5, 6, 37}) EXPECT_FALSE(g.collides(id, 0, 0, 0)) << id;

    // 37 slides into the cells it leaves: its own cells never stop it.
    ASSERT_TRUE(slide(g, 37, -1, 0, 0));
    EXPECT_EQ(cellSet(indexedCells(g, 37)), (std::set<Cell>{{4, 5, 0}, {5, 5, 0}, {4, 5, 1}}));
    EXPECT_EQ(indexedCells(g, 37).front(), (Cell{4, 5, 0}));
    EXPECT_EQ(at(g, {6, 5, 0}), CellCode::Empty);

    ASSERT_TRUE(slide(g, 6, 1, 0, 0));
    EXPECT_EQ(indexedCells(g, 6), (std::vector<Cell>{{5, 3, 0}}));
    // Block 5 may go one step toward 36, not two.
    ASSERT_TRUE(slide(g, 5, 0, 1, 0));
    EXPECT_FALSE(slide(g, 5, 0, 1, 0));
    EXPECT_TRUE(indexIsExact(g));
}

TEST(GridDrop, BlockFallsToTheFirstObstacle)
{
    // A one-cell block over the empty column x 3, y 6 of level 1 falls all the way.
    for (int h = 0; h < 7; ++h) {
        SCOPED_TRACE(h);
        LevelGrid g(1);
        put(g, 50, {{3, 6, h}});
        g.rebuildIndex(true);
        g.dropObject(50);
        EXPECT_EQ(indexedCells(g, 50), (std::vector<Cell>{{3, 6, 0}}));
        EXPECT_EQ(at(g, {3, 6, h}), h == 0 ? 50 : CellCode::Empty);
        EXPECT_TRUE(indexIsExact(g));
    }

    struct Case {
        const char* what;
        std::vector<Cell> block;
        std::vector<Cell> after;
    };
    const Case cases[] = {
        {"rests on a ledge", {{3, 2, 5}}, {{3, 2, 5}}},
        // Only the cell above the ledge is held; the other column is empty to the floor.
        {"bar over a ledge and a gap", {{3, 2, 6}, {3, 3, 6}}, {{3, 2, 5}, {3, 3, 5}}},
        {"on the floor", {{3, 4, 0}}, {{3, 4, 0}}},
        {"onto a beacon", {{1, 5, 6}}, {{1, 5, 5}}},
        {"onto an exit", {{4, 0, 6}}, {{4, 0, 6}}}, // in place of the upper exit cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelGrid g(1);
        put(g, 50, c.block);
        g.rebuildIndex(true);
        g.dropObject(50);
        EXPECT_EQ(cellSet(indexedCells(g, 50)), cellSet(c.after));
        EXPECT_TRUE(indexIsExact(g));
    }
}

TEST(GridGravity, StackedBlocksFallTogetherInAnyListOrder)
{
    const std::vector<std::vector<int>> orders = {
        {52, 51, 50}, {50, 51, 52}, {51, 52, 50}, {52, 51, 50, -1, -1, -1, -1, -1, -1},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        LevelGrid g(1);
        put(g, 50, {{3, 6, 3}});
        put(g, 51, {{3, 6, 4}, {3, 7, 4}}); // spans to the next column, empty too
        put(g, 52, {{3, 7, 5}});
        g.rebuildIndex(true);
        g.applyGravity(order);
        EXPECT_EQ(indexedCells(g, 50), (std::vector<Cell>{{3, 6, 0}}));
        EXPECT_EQ(cellSet(indexedCells(g, 51)), (std::set<Cell>{{3, 6, 1}, {3, 7, 1}}));
        EXPECT_EQ(indexedCells(g, 52), (std::vector<Cell>{{3, 7, 2}}));
        EXPECT_TRUE(indexIsExact(g));
    }

    // The level's own blocks already rest: gravity with the level list changes nothing.
    initLevels();
    for (int level : {1, 2}) {
        LevelGrid g(level);
        const CellGrid before = g.cells;
        g.applyGravity(g_levelObjectIds[level - 1]);
        EXPECT_EQ(g.cells, before) << level;
    }
}
