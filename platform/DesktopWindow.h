// The real window and input, on GLFW 3. Only the window layer calls these.
#pragma once

#include <string>
#include <vector>

namespace desktop {

struct VideoMode { int width, height, red, green, blue; };

bool init();
void terminate();
void hint(int glfw27Target, int value);
bool openWindow(int width, int height, int red, int green, int blue, int alpha,
                int depth, int stencil, bool fullscreen);
bool windowOpen();
std::vector<VideoMode> videoModes();
void setTitle(const std::string& title);
void swapBuffers();
void pollEvents();
double time();
int key(int key27);
int mouseButton(int button);
void mousePos(int* x, int* y);
void setMousePos(int x, int y);
void setCursorEnabled(bool enabled);
void* procAddress(const char* name);

} // namespace desktop
