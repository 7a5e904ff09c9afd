// The function keys F2 to F7: window request, wireframe, texture filtering,
// client-side vertex arrays and frustum culling.
#pragma once

#include <string>

extern bool g_keyF2Latch, g_keyF3Latch, g_keyF4Latch, g_keyF5Latch, g_keyF6Latch, g_keyF7Latch;

// The console line naming a texture filter (sampling 0 or 1, mipmap mode 0 to 2).
std::string filterLine(int sampling, int mipmapMode);

// Tests F2 to F7 in order, each once per press; run at the end of every input step.
void handleDisplayToggles();
