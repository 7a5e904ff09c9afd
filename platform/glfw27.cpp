/*
 * Serves the 2.7 calls from the desktop functions and routes key, button, mouse and time queries
 * through g_input, so tests can put ScriptedInput in place of the real window. glfwSwapBuffers
 * drives the script: it swaps, polls, then calls frameEnded, which moves ScriptedInput on to its
 * next frame. The title and the cursor flag are kept here so tests can read back what the game
 * set.
 */
#include "platform/glfw27.h"

#include "platform/DesktopWindow.h"

#include <algorithm>

namespace glfw27 {
namespace {

// Reads the real window; the scripted source stands in for it in tests.
class DesktopInput : public InputSource {
public:
    int key(int key27) override { return desktop::key(key27); }
    int mouseButton(int button) override { return desktop::mouseButton(button); }
    void mousePos(int* x, int* y) override { desktop::mousePos(x, y); }
    void setMousePos(int x, int y) override { desktop::setMousePos(x, y); }
    double time() override { return desktop::time(); }
};

DesktopInput g_desktopInput;
// Never null, since setInputSource puts the desktop source back in place of null.
InputSource* g_input = &g_desktopInput;
std::string g_title;
bool g_cursorEnabled = true;

} // namespace

void setInputSource(InputSource* source)
{
    g_input = source ? source : &g_desktopInput;
}

InputSource* inputSource() { return g_input; }
const std::string& currentWindowTitle() { return g_title; }
bool cursorEnabled() { return g_cursorEnabled; }

int glfwInit() { return desktop::init() ? 1 : 0; }

void glfwTerminate()
{
    desktop::terminate();
    // A new window shows the cursor, so the flag goes back to match it.
    g_cursorEnabled = true;
}

void glfwOpenWindowHint(int target, int hint) { desktop::hint(target, hint); }

int glfwOpenWindow(int width, int height, int redbits, int greenbits, int bluebits,
                   int alphabits, int depthbits, int stencilbits, int mode)
{
    // Other modes are refused before the desktop layer is touched.
    if (mode != GLFW_WINDOW && mode != GLFW_FULLSCREEN) return 0;
    return desktop::openWindow(width, height, redbits, greenbits, bluebits, alphabits,
                               depthbits, stencilbits, mode == GLFW_FULLSCREEN)
               ? 1
               : 0;
}

int glfwGetWindowParam(int param)
{
    // Only GLFW_OPENED is answered; every other parameter, GLFW_ACTIVE included, reads 0.
    if (param == GLFW_OPENED) return desktop::windowOpen() ? 1 : 0;
    return 0;
}

int glfwGetVideoModes(GLFWvidmode* list, int maxcount)
{
    if (!list || maxcount <= 0) return 0;
    std::vector<desktop::VideoMode> modes = desktop::videoModes();
    // The stable sort keeps the desktop order among equal modes: a 16-bit mode of any size comes
    // before a 24-bit one, and 24-bit 800 x 600 comes before 24-bit 1024 x 768.
    std::stable_sort(modes.begin(), modes.end(),
                     [](const desktop::VideoMode& a, const desktop::VideoMode& b) {
                         int da = a.red + a.green + a.blue, db = b.red + b.green + b.blue;
                         if (da != db) return da < db;
                         return a.width * a.height < b.width * b.height;
                     });
    int n = std::min<int>(maxcount, static_cast<int>(modes.size()));
    for (int i = 0; i < n; ++i)
        list[i] = GLFWvidmode{modes[i].width, modes[i].height, modes[i].red, modes[i].green,
                              modes[i].blue};
    return n;
}

void glfwSetWindowTitle(const char* title)
{
    g_title = title ? title : "";
    desktop::setTitle(g_title);
}

void glfwSwapBuffers()
{
    desktop::swapBuffers();
    desktop::pollEvents();
    g_input->frameEnded();
}

void glfwPollEvents() { desktop::pollEvents(); }
// Time comes from the input source, so a script controls it, while polling always goes to the
// desktop.
double glfwGetTime() { return g_input->time(); }
int glfwGetKey(int key) { return g_input->key(key) ? GLFW_PRESS : GLFW_RELEASE; }

int glfwGetMouseButton(int button)
{
    return g_input->mouseButton(button) ? GLFW_PRESS : GLFW_RELEASE;
}

void glfwGetMousePos(int* xpos, int* ypos) { g_input->mousePos(xpos, ypos); }
void glfwSetMousePos(int xpos, int ypos) { g_input->setMousePos(xpos, ypos); }

void glfwEnable(int token)
{
    if (token != GLFW_MOUSE_CURSOR) return;
    g_cursorEnabled = true;
    desktop::setCursorEnabled(true);
}

void glfwDisable(int token)
{
    if (token != GLFW_MOUSE_CURSOR) return;
    g_cursorEnabled = false;
    desktop::setCursorEnabled(false);
}

void* glfwGetProcAddress(const char* procname) { return desktop::procAddress(procname); }

// ---- ScriptedInput ----

ScriptedInput::ScriptedInput(std::vector<ScriptedFrame> frames) : frames_(std::move(frames))
{
    // Applies frame 0's mouse position, if it has one, before the first query.
    enterFrame();
}

void ScriptedInput::append(const ScriptedFrame& frame)
{
    frames_.push_back(frame);
    // When the script had run out, index_ equals the old size, so the new frame becomes current at
    // once: an empty script at index 0 takes its first append as frame 0.
    if (frames_.size() == index_ + 1) enterFrame();
}

void ScriptedInput::enterFrame()
{
    timeReading_ = 0;
    // A frame without moveMouse keeps the position the last frame or setMousePos left.
    if (index_ < frames_.size() && frames_[index_].moveMouse) {
        mouseX_ = frames_[index_].mouseX;
        mouseY_ = frames_[index_].mouseY;
    }
}

int ScriptedInput::key(int key27)
{
    // Past the end only Escape is down.
    if (finished()) return key27 == GLFW_KEY_ESC ? 1 : 0;
    const auto& keys = frames_[index_].keys;
    return std::find(keys.begin(), keys.end(), key27) != keys.end() ? 1 : 0;
}

int ScriptedInput::mouseButton(int button)
{
    if (finished()) return 0;
    const auto& buttons = frames_[index_].buttons;
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end() ? 1 : 0;
}

void ScriptedInput::mousePos(int* x, int* y)
{
    if (x) *x = mouseX_;
    if (y) *y = mouseY_;
}

void ScriptedInput::setMousePos(int x, int y)
{
    mouseX_ = x;
    mouseY_ = y;
}

double ScriptedInput::time()
{
    if (!finished()) {
        const auto& times = frames_[index_].times;
        if (!times.empty()) {
            // Readings past the last one repeat it: times {1.0, 1.5} read 1.0, 1.5, 1.5. A frame
            // with no readings, or a finished script, keeps lastTime_.
            lastTime_ = times[std::min(timeReading_, times.size() - 1)];
            ++timeReading_;
        }
    }
    return lastTime_;
}

void ScriptedInput::frameEnded()
{
    // index_ stops at the frame count, so finished() stays true and frames_[index_] is never read
    // past the end.
    if (finished()) return;
    ++index_;
    enterFrame();
}

} // namespace glfw27
