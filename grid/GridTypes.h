// Small value types shared by the level grid and its callers.
#pragma once

// What a grid cell holds. Values above 0 are the mesh id of the block that
// fills the cell; values below -3 are score beacons, holding the negated id
// (-9 is beacon 9).
namespace CellCode {
constexpr int Empty = 0;
constexpr int Wall = -1;
constexpr int Exit = -3;
} // namespace CellCode

// Result of the player-box test against the grid. Any value from 4 up is the
// id of the score beacon just collected; 2 never occurs.
namespace GridHit {
constexpr int Free = 0;
constexpr int Blocked = 1;
constexpr int Exit = 3;
} // namespace GridHit

// Direction of a block roll, in grid axes. The renderer's mesh turn after a
// roll is this value plus one.
enum class RollDirection : int {
    NegX = 0, // A
    PosX = 1, // D
    NegY = 2, // W
    PosY = 3, // S
};

// Undo and redo, as the overview keys ask for them.
enum class HistoryOp : int {
    Redo = 2, // Up
    Undo = 3, // Down
};
