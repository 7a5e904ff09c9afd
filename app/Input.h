// Keyboard and mouse: walk mode, overview mode and the end scene.
#pragma once

class LevelGrid;
struct PlayerBox;

extern int g_walkMode;            // 1 walk mode, 0 overview mode
extern bool g_slideMode;          // true: W, A, S, D slide the selected block; false: roll it
extern int g_selectedObjectId;    // picked block's mesh id, -1 for none; kept across levels
extern int g_mouseX, g_mouseY;
extern int g_mouseDeltaX, g_mouseDeltaY;

extern bool g_keyEnterLatch, g_keySpaceLatch, g_clickLatch, g_rightClickLatch;
extern bool g_keyDownLatch, g_keyUpLatch;
extern bool g_keyWLatch, g_keyALatch, g_keySLatch, g_keyDLatch;

// One frame of input: the current mode's steps, then the function keys.
void handleInput(LevelGrid& grid, PlayerBox& box, float dt);

// Reads the mouse offset from the screen centre and puts the mouse back there.
void updateMouseDelta();
