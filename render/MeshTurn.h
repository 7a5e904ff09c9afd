// Quarter turn given to a block's meshes when it is placed: none, or the turn
// that follows a roll (the roll direction plus one).
#pragma once

enum class MeshTurn : int {
    None = 0,
    RollNegX = 1,  // +90 degrees about world z
    RollPosX = 2,  // -90 degrees about world z
    RollNegY = 3,  // -90 degrees about world x
    RollPosY = 4,  // +90 degrees about world x
};
