// Any sequence of block moves and history steps keeps the block index exact and
// every cell write inside the grid.
#include "grid_helpers.h"

#include "app/Input.h"
#include "app/Levels.h"

#include <glm/gtc/matrix_transform.hpp>

#include <random>

namespace {

// Cells that no block move may touch: walls, exits and beacons stay where the
// layout put them, and no block ever lands on one.
void expectFixedCellsKept(const LevelGrid& g, const CellGrid& layout)
{
    for (int z = 0; z < g.sizeZ; ++z)
        for (int x = 0; x < g.sizeX; ++x)
            for (int y = 0; y < g.sizeY; ++y) {
                const int was = layout[z][x][y];
                const int now = g.cells[z][x][y];
                if (was < 0) {
                    ASSERT_EQ(now, was) << x << "," << y << "," << z;
                } else {
                    ASSERT_GE(now, 0) << x << "," << y << "," << z;
                }
            }
}

std::map<int, int> blockSizes(const LevelGrid& g)
{
    std::map<int, int> sizes;
    for (const auto& layer : g.cells)
        for (const auto& row : layer)
            for (int v : row)
                if (v > 0) ++sizes[v];
    return sizes;
}

} // namespace

TEST(GridRandom, MovesAndHistoryKeepTheIndexExact)
{
    initLevels();
    std::mt19937 rng(20240611u);
    const int offsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        const std::vector<int>& listed = g_levelObjectIds[level - 1];
        LevelGrid g(level);
        const CellGrid layout = g.cells;
        const std::map<int, int> sizes = blockSizes(g);
        const int sz = g.sizeZ;

        int moves = 0, rolls = 0, undos = 0;
        for (int i = 0; i < 4000; ++i) {
            SCOPED_TRACE(i);
            // Mostly the level's blocks; now and then no selection or a stray id.
            const int pick = std::uniform_int_distribution<int>(0, 10)(rng);
            const int id = pick < 9 ? listed[pick] : (pick == 9 ? -1 : 99);
            const int dir = std::uniform_int_distribution<int>(0, 3)(rng);
            const int op = std::uniform_int_distribution<int>(0, 9)(rng);
            if (op < 4) {
                const int dx = offsets[dir][0], dy = offsets[dir][1];
                if (!g.collides(id, dx, dy, 0)) {
                    g.moveObject(id, dx, dy, 0);
                    g.dropObject(id);
                    g.applyGravity(listed);
                    g.pushHistory(glm::translate(glm::mat4(1.0f), glm::vec3(float(i), 0, 0)));
                    ++moves;
                }
            } else if (op < 7) {
                g_selectedObjectId = id;
                if (g.rollSelected(static_cast<RollDirection>(dir))) {
                    g.applyGravity(listed);
                    g.pushHistory(glm::mat4(1.0f));
                    ++rolls;
                }
                g_selectedObjectId = -1;
            } else if (op < 9) {
                if (g.undoRedo(HistoryOp::Undo)[0][0] != 1000.0f) ++undos;
            } else {
                g.undoRedo(HistoryOp::Redo);
            }

            ASSERT_TRUE(hasShape(g, 8, 9, sz));
            ASSERT_TRUE(indexIsExact(g));
            ASSERT_EQ(blockSizes(g), sizes);
            expectFixedCellsKept(g, layout);
            if (HasFatalFailure()) return;
            ASSERT_GE(g.historyPos, 0);
            ASSERT_LE(g.historyPos, g.historyTop);
            ASSERT_LE(g.historyTop, 10);
            for (int s = 0; s <= g.historyTop; ++s) ASSERT_EQ(g.historyCells[s].size(), size_t(sz));
        }
        // The walk did real work on this level.
        EXPECT_GT(moves, 50);
        EXPECT_GT(rolls, 50);
        EXPECT_GT(undos, 50);
    }
}
