// Edge-triggered inputs, for the input modes and the display toggles alike:
// true once per press, through the input's latch; a released input clears it.
#pragma once

bool keyPressedOnce(int key, bool& latch);
bool buttonPressedOnce(int button, bool& latch);
