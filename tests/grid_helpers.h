// Shared checks for the level-grid tests.
#pragma once

#include "grid/LevelGrid.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <sstream>
#include <vector>

using Cell = std::array<int, 3>; // x, y, z

inline int& at(LevelGrid& g, const Cell& c)
{
    return g.cells[c[2]][c[0]][c[1]];
}

// The block's cells as the index holds them, in list order.
inline std::vector<Cell> indexedCells(LevelGrid& g, int id)
{
    const std::vector<int>& list = g.objectCells[g.indexOfId(id)];
    std::vector<Cell> out;
    for (size_t p = 0; p + 2 < list.size(); p += 3) out.push_back({list[p], list[p + 1], list[p + 2]});
    return out;
}

inline std::set<Cell> cellSet(const std::vector<Cell>& cells)
{
    return std::set<Cell>(cells.begin(), cells.end());
}

// Every cell holding id, in scan order: layers up, x up, y down.
inline std::vector<Cell> scannedCells(const LevelGrid& g, int id)
{
    std::vector<Cell> out;
    for (int z = 0; z < g.sizeZ; ++z)
        for (int x = 0; x < g.sizeX; ++x)
            for (int y = g.sizeY - 1; y >= 0; --y)
                if (g.cells[z][x][y] == id) out.push_back({x, y, z});
    return out;
}

// The grid's arrays keep the shape the layout gave them.
inline testing::AssertionResult hasShape(const LevelGrid& g, int sx, int sy, int sz)
{
    if (g.sizeX != sx || g.sizeY != sy || g.sizeZ != sz)
        return testing::AssertionFailure() << "sizes " << g.sizeX << "," << g.sizeY << "," << g.sizeZ;
    if (static_cast<int>(g.cells.size()) != sz) return testing::AssertionFailure() << "layer count";
    for (const auto& layer : g.cells) {
        if (static_cast<int>(layer.size()) != sx) return testing::AssertionFailure() << "row count";
        for (const auto& row : layer)
            if (row.size() != 9) return testing::AssertionFailure() << "row length " << row.size();
    }
    return testing::AssertionSuccess();
}

// Every block in the grid has an index list holding exactly its cells, each
// once, with its anchor (first in scan order) first; every other indexed id has
// an empty list; indices and ids agree.
inline testing::AssertionResult indexIsExact(const LevelGrid& g)
{
    if (g.objectCells.size() != g.objectIds.size())
        return testing::AssertionFailure() << "index sizes differ";
    std::set<int> present;
    for (const auto& layer : g.cells)
        for (const auto& row : layer)
            for (int v : row)
                if (v > 0) present.insert(v);
    for (int id : present) {
        int count = 0;
        for (int k : g.objectIds) count += (k == id);
        if (count != 1) return testing::AssertionFailure() << "id " << id << " indexed " << count << " times";
    }
    const std::vector<int>& ids = g.objectIds;
    for (size_t k = 0; k < ids.size(); ++k) {
        const int id = ids[k];
        if (g.objectCells.count(static_cast<int>(k)) == 0)
            return testing::AssertionFailure() << "no list for index " << k;
        std::vector<Cell> listed;
        const std::vector<int>& list = g.objectCells.at(static_cast<int>(k));
        if (list.size() % 3 != 0) return testing::AssertionFailure() << "list of " << id << " not triples";
        for (size_t p = 0; p < list.size(); p += 3) listed.push_back({list[p], list[p + 1], list[p + 2]});
        const std::vector<Cell> scanned = id > 0 ? scannedCells(g, id) : std::vector<Cell>();
        if (listed.size() != scanned.size() || cellSet(listed) != cellSet(scanned))
            return testing::AssertionFailure() << "cells of " << id << " differ from its list";
        if (!listed.empty() && listed.front() != scanned.front()) {
            std::ostringstream s;
            s << "anchor of " << id << " is " << listed.front()[0] << "," << listed.front()[1] << ","
              << listed.front()[2] << ", scan gives " << scanned.front()[0] << "," << scanned.front()[1]
              << "," << scanned.front()[2];
            return testing::AssertionFailure() << s.str();
        }
    }
    return testing::AssertionSuccess();
}

// Level 1's sizes with every cell empty, for hand-made situations.
inline LevelGrid emptyGrid()
{
    LevelGrid g(1);
    for (auto& layer : g.cells)
        for (auto& row : layer)
            for (int& v : row) v = CellCode::Empty;
    g.rebuildIndex(true);
    return g;
}

inline void put(LevelGrid& g, int value, const std::vector<Cell>& cells)
{
    for (const Cell& c : cells) at(g, c) = value;
}
