#include "app/Input.h"

int g_walkMode = 0;
bool g_slideMode = true;
int g_selectedObjectId = -1;
int g_mouseX = 0, g_mouseY = 0;
int g_mouseDeltaX = 0, g_mouseDeltaY = 0;

bool g_keyEnterLatch = false, g_keySpaceLatch = false, g_clickLatch = false,
     g_rightClickLatch = false;
bool g_keyDownLatch = false, g_keyUpLatch = false;
bool g_keyWLatch = false, g_keyALatch = false, g_keySLatch = false, g_keyDLatch = false;
