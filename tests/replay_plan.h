// Known solution of both puzzle levels for the replay test, found by
// tools/LevelSolver.cpp (levelsolver --header tests/replay_plan.h) with the
// game's own grid and movement code. Regenerate rather than edit.
//
// Block moves are made in the overview from the start of each level, before
// the player walks: pick the block (its meshes sit on the anchor cell given,
// the anchor before the move), set slide or roll with the right button, then
// press the key. Gravity acts after every move.
//
// The route is a list of cells (x along world x, y along world z, layer z
// upward) whose centres the player walks through at yaw 270: D/A for +x/-x,
// W/S for -y/+y. A step marked jump climbs one layer: press Space and hold
// the walking key from the centre of the cell before. A drop walks off an
// edge. The last step walks into the exit cell (y = 0).
// Cell centre: world x = -29.7 + 7.5 x + 3.75, world z = -29.8 + 7.5 y - 3.75;
// the eye stands about 5 units above the layer's floor, 7.5 z.
//
// Level 1:
//   1. block 5 at (2,5,0): roll W
//   2. block 5 at (2,2,0): roll D
//   3. block 5 at (3,2,0): slide A
//   4. block 5 at (2,2,0): roll D
//   5. block 37 at (5,5,0): slide W
//   6. block 37 at (5,4,0): slide W
//   7. block 5 at (5,2,0): roll S
//   walk: (4,7,0) (5,7,0) (6,7,0) (6,6,0) (6,5,0) (6,4,0) (6,3,1) jump
//         (6,2,2) jump (5,2,3) jump (5,1,4) jump (4,1,5) jump (4,0,5) exit
//   no score beacon on the way
//   walked with the movement code at 60 frames a second:
//      -x10 WDx3 Dx7 -x1 Dx18 -x1 Dx18 -x1 Wx18 -x1 Wx18 -x1 Wx18 -x1 W_x1
//      Wx27 -x5 W_x1 Wx26 -x7 A_x1 Ax26 -x6 W_x1 Wx26 -x9 A_x1 Ax25 -x10
//      Wx4
//     (keys held per run of frames; _ is Space, - no key)
// Level 2:
//   1. block 2 at (1,5,0): slide S
//   2. block 2 at (1,6,0): roll W
//   3. block 7 at (5,2,0): slide A
//   4. block 7 at (4,2,0): slide A
//   5. block 7 at (3,2,0): roll A
//   6. block 7 at (1,2,0): roll A
//   7. block 7 at (0,2,0): slide S
//   8. block 5 at (5,6,0): slide A
//   9. block 5 at (4,6,0): slide A
//   10. block 5 at (3,6,0): slide W
//   11. block 5 at (3,5,0): slide W
//   12. block 5 at (3,4,0): slide W
//   13. block 5 at (3,3,0): slide W
//   14. block 5 at (3,2,0): slide A
//   15. block 5 at (2,2,0): slide A
//   16. block 5 at (1,2,0): slide A
//   17. block 10 at (0,5,5): slide W
//   18. block 11 at (1,6,5): slide W
//   19. block 12 at (1,4,5): roll A
//   20. block 11 at (1,5,5): slide W
//   21. block 11 at (1,4,5): slide D
//   22. block 10 at (0,4,5): slide D
//   23. block 12 at (0,4,6): roll D
//   24. block 12 at (2,4,6): slide A
//   25. block 11 at (2,4,5): slide W
//   26. block 12 at (1,4,6): roll W
//   walk: (3,7,0) (3,6,0) (3,5,0) (3,4,0) (3,3,0) (3,2,0) (2,2,0) (1,2,0)
//         (0,2,1) jump (0,3,2) jump (1,3,3) jump (2,3,4) jump (2,4,5) jump
//         (1,4,6) jump (1,3,7) jump (1,2,7) (1,1,8) jump (1,0,8) exit
//   no score beacon on the way
//   walked with the movement code at 60 frames a second:
//      -x10 WAx3 Ax5 -x1 Wx18 -x1 Wx18 -x1 Wx18 -x1 Wx18 -x1 Wx18 -x1 Ax18
//      -x1 Ax18 -x1 A_x1 Ax26 -x6 S_x1 Sx25 -x8 D_x1 Dx27 -x5 D_x1 Dx26
//      -x9 S_x1 Sx25 -x10 A_x1 Ax26 -x6 W_x1 Wx26 -x7 Wx18 -x1 W_x1 Wx27
//      -x8 Wx4
//     (keys held per run of frames; _ is Space, - no key)
#pragma once

namespace replay_plan {

// One block move in the overview.
struct BlockMove {
    int blockId;
    bool roll;      // false: slide
    char key;       // 'W', 'A', 'S' or 'D'
    int anchorX, anchorY, anchorZ; // the block's anchor cell before the move
};

// One cell of the player's walk.
struct RouteStep {
    int x, y, z;    // grid cell; z is the layer the player's box is in
    bool jump;      // climbed one layer from the previous step
    bool drop;      // walked off an edge into this cell's column
    bool exit;      // the exit cell
};

struct BeaconPass {
    int id;
    int x, y, z;
};

constexpr BlockMove kLevel1Moves[] = {
    {5, true, 'W', 2, 5, 0},
    {5, true, 'D', 2, 2, 0},
    {5, false, 'A', 3, 2, 0},
    {5, true, 'D', 2, 2, 0},
    {37, false, 'W', 5, 5, 0},
    {37, false, 'W', 5, 4, 0},
    {5, true, 'S', 5, 2, 0},
};

constexpr RouteStep kLevel1Route[] = {
    {4, 7, 0, false, false, false},
    {5, 7, 0, false, false, false},
    {6, 7, 0, false, false, false},
    {6, 6, 0, false, false, false},
    {6, 5, 0, false, false, false},
    {6, 4, 0, false, false, false},
    {6, 3, 1, true, false, false},
    {6, 2, 2, true, false, false},
    {5, 2, 3, true, false, false},
    {5, 1, 4, true, false, false},
    {4, 1, 5, true, false, false},
    {4, 0, 5, false, false, true},
};

constexpr BlockMove kLevel2Moves[] = {
    {2, false, 'S', 1, 5, 0},
    {2, true, 'W', 1, 6, 0},
    {7, false, 'A', 5, 2, 0},
    {7, false, 'A', 4, 2, 0},
    {7, true, 'A', 3, 2, 0},
    {7, true, 'A', 1, 2, 0},
    {7, false, 'S', 0, 2, 0},
    {5, false, 'A', 5, 6, 0},
    {5, false, 'A', 4, 6, 0},
    {5, false, 'W', 3, 6, 0},
    {5, false, 'W', 3, 5, 0},
    {5, false, 'W', 3, 4, 0},
    {5, false, 'W', 3, 3, 0},
    {5, false, 'A', 3, 2, 0},
    {5, false, 'A', 2, 2, 0},
    {5, false, 'A', 1, 2, 0},
    {10, false, 'W', 0, 5, 5},
    {11, false, 'W', 1, 6, 5},
    {12, true, 'A', 1, 4, 5},
    {11, false, 'W', 1, 5, 5},
    {11, false, 'D', 1, 4, 5},
    {10, false, 'D', 0, 4, 5},
    {12, true, 'D', 0, 4, 6},
    {12, false, 'A', 2, 4, 6},
    {11, false, 'W', 2, 4, 5},
    {12, true, 'W', 1, 4, 6},
};

constexpr RouteStep kLevel2Route[] = {
    {3, 7, 0, false, false, false},
    {3, 6, 0, false, false, false},
    {3, 5, 0, false, false, false},
    {3, 4, 0, false, false, false},
    {3, 3, 0, false, false, false},
    {3, 2, 0, false, false, false},
    {2, 2, 0, false, false, false},
    {1, 2, 0, false, false, false},
    {0, 2, 1, true, false, false},
    {0, 3, 2, true, false, false},
    {1, 3, 3, true, false, false},
    {2, 3, 4, true, false, false},
    {2, 4, 5, true, false, false},
    {1, 4, 6, true, false, false},
    {1, 3, 7, true, false, false},
    {1, 2, 7, false, false, false},
    {1, 1, 8, true, false, false},
    {1, 0, 8, false, false, true},
};

} // namespace replay_plan
