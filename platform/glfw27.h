// The window layer: the classic GLFW 2.7 calls the game is written against,
// served by GLFW 3 underneath. Game code includes only this header; the GLFW 3
// header is included by platform/DesktopWindow.cpp alone, so the names here
// live in their own namespace and never meet GLFW 3's.
#pragma once

#include <string>
#include <vector>

namespace glfw27 {

// Key and button states.
constexpr int GLFW_RELEASE = 0;
constexpr int GLFW_PRESS = 1;

// Keyboard: printable keys are their upper-case character codes; the special
// keys count up from 256.
constexpr int GLFW_KEY_SPACE = 32;
constexpr int GLFW_KEY_SPECIAL = 256;
constexpr int GLFW_KEY_ESC = GLFW_KEY_SPECIAL + 1;
constexpr int GLFW_KEY_F1 = GLFW_KEY_SPECIAL + 2;
constexpr int GLFW_KEY_F2 = GLFW_KEY_SPECIAL + 3;
constexpr int GLFW_KEY_F3 = GLFW_KEY_SPECIAL + 4;
constexpr int GLFW_KEY_F4 = GLFW_KEY_SPECIAL + 5;
constexpr int GLFW_KEY_F5 = GLFW_KEY_SPECIAL + 6;
constexpr int GLFW_KEY_F6 = GLFW_KEY_SPECIAL + 7;
constexpr int GLFW_KEY_F7 = GLFW_KEY_SPECIAL + 8;
constexpr int GLFW_KEY_F8 = GLFW_KEY_SPECIAL + 9;
constexpr int GLFW_KEY_UP = GLFW_KEY_SPECIAL + 27;
constexpr int GLFW_KEY_DOWN = GLFW_KEY_SPECIAL + 28;
constexpr int GLFW_KEY_LEFT = GLFW_KEY_SPECIAL + 29;
constexpr int GLFW_KEY_RIGHT = GLFW_KEY_SPECIAL + 30;
constexpr int GLFW_KEY_ENTER = GLFW_KEY_SPECIAL + 38;
constexpr int GLFW_KEY_LAST = GLFW_KEY_SPECIAL + 70;

// Mouse buttons.
constexpr int GLFW_MOUSE_BUTTON_LEFT = 0;
constexpr int GLFW_MOUSE_BUTTON_RIGHT = 1;
constexpr int GLFW_MOUSE_BUTTON_MIDDLE = 2;

// Window modes and window parameters.
constexpr int GLFW_WINDOW = 0x00010001;
constexpr int GLFW_FULLSCREEN = 0x00010002;
constexpr int GLFW_OPENED = 0x00020001;
constexpr int GLFW_ACTIVE = 0x00020002;

// Window hints.
constexpr int GLFW_OPENGL_VERSION_MAJOR = 0x00020014;
constexpr int GLFW_OPENGL_VERSION_MINOR = 0x00020015;
constexpr int GLFW_OPENGL_FORWARD_COMPAT = 0x00020016;
constexpr int GLFW_OPENGL_DEBUG_CONTEXT = 0x00020017;
constexpr int GLFW_OPENGL_PROFILE = 0x00020018;
constexpr int GLFW_OPENGL_CORE_PROFILE = 0x00050001;
constexpr int GLFW_OPENGL_COMPAT_PROFILE = 0x00050002;

// glfwEnable / glfwDisable tokens.
constexpr int GLFW_MOUSE_CURSOR = 0x00030001;

struct GLFWvidmode {
    int Width, Height;
    int RedBits, GreenBits, BlueBits;
};

int glfwInit();
void glfwTerminate();
void glfwOpenWindowHint(int target, int hint);
// Refused (returns 0) while a window is open.
int glfwOpenWindow(int width, int height, int redbits, int greenbits, int bluebits,
                   int alphabits, int depthbits, int stencilbits, int mode);
int glfwGetWindowParam(int param);
// At most maxcount modes, ascending by colour depth, then by area.
int glfwGetVideoModes(GLFWvidmode* list, int maxcount);
void glfwSetWindowTitle(const char* title);
// Swaps and then polls events, as 2.7 did by default.
void glfwSwapBuffers();
void glfwPollEvents();
double glfwGetTime();
int glfwGetKey(int key);
int glfwGetMouseButton(int button);
void glfwGetMousePos(int* xpos, int* ypos);
void glfwSetMousePos(int xpos, int ypos);
void glfwEnable(int token);
void glfwDisable(int token);
void* glfwGetProcAddress(const char* procname);

// ---- Beyond the 2.7 calls: what tests and tools need of the layer. ----

// Where key and button states, the mouse and the timer come from. The desktop
// source reads the real window; a scripted source replays recorded frames.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual int key(int key27) = 0;            // GLFW_PRESS or GLFW_RELEASE
    virtual int mouseButton(int button) = 0;   // GLFW_PRESS or GLFW_RELEASE
    virtual void mousePos(int* x, int* y) = 0;
    virtual void setMousePos(int x, int y) = 0;
    virtual double time() = 0;
    // Called by glfwSwapBuffers after the swap: one frame has ended.
    virtual void frameEnded() {}
};

// Replaces the input source (null restores the desktop one). Not owned.
void setInputSource(InputSource* source);
InputSource* inputSource();

// The last title given to glfwSetWindowTitle, and whether the cursor is shown.
const std::string& currentWindowTitle();
bool cursorEnabled();

// One scripted frame: what is held down, where the mouse is, and the timer
// readings of that frame (taken in order; the last one repeats, and a frame
// without readings repeats the previous frame's last one).
struct ScriptedFrame {
    std::vector<int> keys;
    std::vector<int> buttons;
    bool moveMouse = false;  // false: the mouse stays where it is (or where the game put it)
    int mouseX = 0, mouseY = 0;
    std::vector<double> times;
};

// Replays frames, one per glfwSwapBuffers. Once the script has run out it holds
// Escape down, so the game loop ends.
class ScriptedInput : public InputSource {
public:
    explicit ScriptedInput(std::vector<ScriptedFrame> frames = {});
    void append(const ScriptedFrame& frame);
    std::size_t frameIndex() const { return index_; }
    std::size_t frameCount() const { return frames_.size(); }
    bool finished() const { return index_ >= frames_.size(); }

    int key(int key27) override;
    int mouseButton(int button) override;
    void mousePos(int* x, int* y) override;
    void setMousePos(int x, int y) override;
    double time() override;
    void frameEnded() override;

private:
    void enterFrame();
    std::vector<ScriptedFrame> frames_;
    std::size_t index_ = 0;
    std::size_t timeReading_ = 0;
    int mouseX_ = 0, mouseY_ = 0;
    double lastTime_ = 0.0;
};

} // namespace glfw27
