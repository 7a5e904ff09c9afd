// Undo and redo: ten steps back, redo until the next move.
#include "grid_helpers.h"

#include "app/PlayerBox.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

// Block 6 of level 1 walks a path of eleven distinct cells, one slide per step.
const Cell kPath[12] = {{4, 3, 0}, {4, 4, 0}, {4, 5, 0}, {4, 6, 0}, {4, 7, 0}, {4, 8, 0},
                        {5, 8, 0}, {6, 8, 0}, {7, 8, 0}, {7, 7, 0}, {7, 6, 0}, {7, 5, 0}};

// The matrix pushed with step n.
glm::mat4 stepMatrix(int n)
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(float(n), 0.0f, 0.0f));
}

bool isMarker(const glm::mat4& m)
{
    return m == LevelGrid::noChangeMarker();
}

// A slide of block 6 to the path's next cell, with its undo step.
void step(LevelGrid& g, int n)
{
    const Cell& from = kPath[n - 1];
    const Cell& to = kPath[n];
    const int dx = to[0] - from[0], dy = to[1] - from[1];
    ASSERT_FALSE(g.collides(6, dx, dy, 0));
    g.moveObject(6, dx, dy, 0);
    g.dropObject(6);
    g.pushHistory(stepMatrix(n));
}

Cell block6(LevelGrid& g)
{
    int x = -1, y = -1, z = -1;
    g.firstCell(6, x, y, z);
    return {x, y, z};
}

} // namespace

TEST(GridHistory, MarkerIsIdentityWithAThousand)
{
    const glm::mat4 m = LevelGrid::noChangeMarker();
    EXPECT_EQ(m[0][0], 1000.0f);
    glm::mat4 rest = m;
    rest[0][0] = 1.0f;
    EXPECT_EQ(rest, glm::mat4(1.0f));
}

TEST(GridHistory, StateTable)
{
    enum Op { Push, Undo, Redo };
    struct Row {
        Op op;
        int pos, top;
        bool redo;
        int state; // path step block 6 stands on; -1: the marker is returned
    };
    // Each push makes the next path step; "state" is where block 6 then stands,
    // and the matrix returned is that step's (identity for step 0).
    const Row rows[] = {
        {Redo, 0, 0, false, -1}, // nothing to redo at the start
        {Undo, 0, 0, false, -1}, // nothing to undo either
        {Push, 1, 1, false, 1},
        {Redo, 1, 1, false, -1}, // right after a push
        {Push, 2, 2, false, 2},
        {Undo, 1, 2, true, 1},
        {Undo, 0, 2, true, 0},
        {Undo, 0, 2, true, -1},
        {Redo, 1, 2, true, 1},
        {Redo, 2, 2, true, 2},
        {Redo, 2, 2, true, -1}, // at the top
        {Undo, 1, 2, true, 1},
        {Push, 2, 2, false, 3}, // the undone step 2 is gone for good
        {Redo, 2, 2, false, -1},
        {Undo, 1, 2, true, 1},
        {Redo, 2, 2, true, 3},
    };
    LevelGrid g(1);
    std::vector<CellGrid> states = {g.cells};
    int nextStep = 1;
    Cell at6 = kPath[0];
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(i);
        if (r.op == Push) {
            // Steps past a redo-cleared one start from where block 6 stands.
            const Cell from = block6(g);
            const Cell& to = kPath[nextStep];
            g.moveObject(6, to[0] - from[0], to[1] - from[1], 0);
            g.pushHistory(stepMatrix(nextStep));
            states.push_back(g.cells);
            at6 = to;
            ++nextStep;
        } else {
            const glm::mat4 m = g.undoRedo(r.op == Undo ? HistoryOp::Undo : HistoryOp::Redo);
            if (r.state < 0) {
                EXPECT_TRUE(isMarker(m));
            } else {
                EXPECT_EQ(m, r.state == 0 ? glm::mat4(1.0f) : stepMatrix(r.state));
                at6 = kPath[r.state];
            }
        }
        EXPECT_EQ(g.historyPos, r.pos);
        EXPECT_EQ(g.historyTop, r.top);
        EXPECT_EQ(g.redoAllowed, r.redo);
        EXPECT_EQ(block6(g), at6);
        if (r.state >= 0) {
            EXPECT_EQ(g.cells, states[r.state]);
        }
        EXPECT_TRUE(indexIsExact(g));
    }
}

TEST(GridHistory, ElevenPushesSlideTheWindow)
{
    LevelGrid g(1);
    std::vector<CellGrid> after = {g.cells};
    for (int n = 1; n <= 11; ++n) {
        step(g, n);
        after.push_back(g.cells);
        EXPECT_EQ(g.historyPos, std::min(n, 10));
        EXPECT_EQ(g.historyTop, std::min(n, 10));
    }
    // The layout as loaded is gone; slot 0 now holds step 1 with its matrix.
    EXPECT_EQ(g.historyCells[0], after[1]);
    EXPECT_EQ(g.historyMatrices[0], stepMatrix(1));

    for (int n = 10; n >= 1; --n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(g.undoRedo(HistoryOp::Undo), stepMatrix(n));
        EXPECT_EQ(g.cells, after[n]);
        EXPECT_EQ(block6(g), kPath[n]);
    }
    EXPECT_TRUE(isMarker(g.undoRedo(HistoryOp::Undo)));
    EXPECT_EQ(g.cells, after[1]);

    for (int n = 2; n <= 11; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(g.undoRedo(HistoryOp::Redo), stepMatrix(n));
        EXPECT_EQ(g.cells, after[n]);
    }
    EXPECT_TRUE(isMarker(g.undoRedo(HistoryOp::Redo)));

    // A twelfth push from the full window slides it again.
    g.moveObject(6, 0, -1, 0);
    g.pushHistory(stepMatrix(12));
    EXPECT_EQ(g.historyPos, 10);
    EXPECT_EQ(g.historyCells[0], after[2]);
    EXPECT_EQ(g.historyMatrices[9], stepMatrix(11));
    EXPECT_EQ(g.historyMatrices[10], stepMatrix(12));
}

TEST(GridHistory, UndoRestoresBeaconsAndEveryBlock)
{
    LevelGrid g(1);
    step(g, 1);
    const CellGrid saved = g.cells;

    // The player collects beacon 9, then another block moves.
    PlayerBox box;
    box.maxCorner = {-17.0f, 34.0f, 5.0f};
    box.minCorner = {-21.0f, 31.0f, 1.0f};
    ASSERT_EQ(box.testGridCollision(g, box.minCorner), 9);
    ASSERT_FALSE(g.collides(36, 0, -1, 0));
    g.moveObject(36, 0, -1, 0);
    g.pushHistory(stepMatrix(2));

    EXPECT_EQ(g.undoRedo(HistoryOp::Undo), stepMatrix(1));
    EXPECT_EQ(g.cells, saved);
    EXPECT_EQ(g.cells[4][1][5], -9);
    int x, y, z;
    ASSERT_TRUE(g.firstCell(36, x, y, z));
    EXPECT_EQ((Cell{x, y, z}), (Cell{0, 7, 0}));
    // And the beacon can be collected again.
    EXPECT_EQ(box.testGridCollision(g, box.minCorner), 9);
}

TEST(GridHistory, LevelChangeResetsButKeepsMatrices)
{
    LevelGrid g(1);
    for (int n = 1; n <= 11; ++n) step(g, n);
    g.undoRedo(HistoryOp::Undo);
    const std::vector<glm::mat4> matrices = g.historyMatrices;

    ASSERT_TRUE(g.setupLevel(2));
    g.rebuildIndex(true);
    const CellGrid level2 = g.cells;
    EXPECT_TRUE(isMarker(g.undoRedo(HistoryOp::Undo)));
    EXPECT_TRUE(isMarker(g.undoRedo(HistoryOp::Redo)));
    EXPECT_EQ(g.historyPos, 0);
    EXPECT_EQ(g.cells, level2);
    EXPECT_EQ(g.historyMatrices, matrices);

    // The first step of level 2 undoes back to its layout, handing back the
    // matrix that slid into slot 0 during level 1.
    ASSERT_FALSE(g.collides(4, 1, 0, 0));
    g.moveObject(4, 1, 0, 0);
    g.pushHistory(stepMatrix(20));
    EXPECT_EQ(g.undoRedo(HistoryOp::Undo), stepMatrix(1));
    EXPECT_EQ(g.cells, level2);
    EXPECT_TRUE(indexIsExact(g));
}

TEST(GridHistory, OtherOpsAndSlotsChangeNothing)
{
    LevelGrid g(1);
    step(g, 1);
    g.undoRedo(HistoryOp::Undo);
    const CellGrid before = g.cells;
    for (int op : {0, 1, 4, -3}) {
        EXPECT_TRUE(isMarker(g.undoRedo(static_cast<HistoryOp>(op)))) << op;
        EXPECT_EQ(g.historyPos, 0);
        EXPECT_TRUE(g.redoAllowed);
    }
    for (int slot : {-1, 11, 100}) {
        EXPECT_EQ(g.restoreSlot(slot), glm::mat4(1.0f)) << slot;
        EXPECT_EQ(g.cells, before);
    }
}
