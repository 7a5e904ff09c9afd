// The only file that includes GLFW 3.
#include "platform/DesktopWindow.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace desktop {
namespace {

// The one window, null until openWindow succeeds; every call that needs a window does nothing or
// answers zero while it is null.
GLFWwindow* g_window = nullptr;
bool g_initialised = false;

// Hints given since the last window was opened, as (GLFW 3 hint, value).
std::vector<std::pair<int, int>> g_hints;

// Turns a 2.7 key code into GLFW 3's. Printable codes pass through, with lower-case letters folded
// to upper case ('a', 97, becomes 65). F keys and keypad digits are contiguous runs in both sets,
// so an offset maps them: F3, 260, becomes GLFW_KEY_F1 + 2. The other special keys are matched one
// by one, and anything unmatched, codes below 32 included, is GLFW_KEY_UNKNOWN.
int glfw3Key(int key27)
{
    if (key27 >= 32 && key27 < 256) {
        if (key27 >= 'a' && key27 <= 'z') key27 -= 'a' - 'A';
        return key27;
    }
    const int special = 256;
    if (key27 >= special + 2 && key27 <= special + 26)  // F1..F25
        return GLFW_KEY_F1 + (key27 - (special + 2));
    if (key27 >= special + 46 && key27 <= special + 55)  // keypad 0..9
        return GLFW_KEY_KP_0 + (key27 - (special + 46));
    switch (key27 - special) {
    case 1: return GLFW_KEY_ESCAPE;
    case 27: return GLFW_KEY_UP;
    case 28: return GLFW_KEY_DOWN;
    case 29: return GLFW_KEY_LEFT;
    case 30: return GLFW_KEY_RIGHT;
    case 31: return GLFW_KEY_LEFT_SHIFT;
    case 32: return GLFW_KEY_RIGHT_SHIFT;
    case 33: return GLFW_KEY_LEFT_CONTROL;
    case 34: return GLFW_KEY_RIGHT_CONTROL;
    case 35: return GLFW_KEY_LEFT_ALT;
    case 36: return GLFW_KEY_RIGHT_ALT;
    case 37: return GLFW_KEY_TAB;
    case 38: return GLFW_KEY_ENTER;
    case 39: return GLFW_KEY_BACKSPACE;
    case 40: return GLFW_KEY_INSERT;
    case 41: return GLFW_KEY_DELETE;
    case 42: return GLFW_KEY_PAGE_UP;
    case 43: return GLFW_KEY_PAGE_DOWN;
    case 44: return GLFW_KEY_HOME;
    case 45: return GLFW_KEY_END;
    case 56: return GLFW_KEY_KP_DIVIDE;
    case 57: return GLFW_KEY_KP_MULTIPLY;
    case 58: return GLFW_KEY_KP_SUBTRACT;
    case 59: return GLFW_KEY_KP_ADD;
    case 60: return GLFW_KEY_KP_DECIMAL;
    case 61: return GLFW_KEY_KP_EQUAL;
    case 62: return GLFW_KEY_KP_ENTER;
    default: return GLFW_KEY_UNKNOWN;
    }
}

} // namespace

bool init()
{
    // A second call returns true without initialising GLFW again.
    if (g_initialised) return true;
    g_initialised = glfwInit() == GLFW_TRUE;
    return g_initialised;
}

void terminate()
{
    if (!g_initialised) return;
    glfwTerminate();
    // The window and any hints not yet used are dropped too, so a later init and openWindow start
    // with neither.
    g_window = nullptr;
    g_initialised = false;
    g_hints.clear();
}

// Stores the 2.7 hint under GLFW 3's name until the next openWindow. Booleans become GLFW_TRUE or
// GLFW_FALSE, and a profile other than the core or compat value asks for any profile.
void hint(int target27, int value)
{
    switch (target27) {
    case 0x00020014: g_hints.emplace_back(GLFW_CONTEXT_VERSION_MAJOR, value); break;
    case 0x00020015: g_hints.emplace_back(GLFW_CONTEXT_VERSION_MINOR, value); break;
    case 0x00020016: g_hints.emplace_back(GLFW_OPENGL_FORWARD_COMPAT, value ? GLFW_TRUE : GLFW_FALSE); break;
    case 0x00020017: g_hints.emplace_back(GLFW_OPENGL_DEBUG_CONTEXT, value ? GLFW_TRUE : GLFW_FALSE); break;
    case 0x00020018:
        g_hints.emplace_back(GLFW_OPENGL_PROFILE,
                             value == 0x00050001   ? GLFW_OPENGL_CORE_PROFILE
                             : value == 0x00050002 ? GLFW_OPENGL_COMPAT_PROFILE
                                                   : GLFW_OPENGL_ANY_PROFILE);
        break;
    default: break;  // hints the game never gives
    }
}

bool openWindow(int width, int height, int red, int green, int blue, int alpha,
                int depth, int stencil, bool fullscreen)
{
    // Only one window at a time: a call while one exists is refused, as is any call before init.
    if (!g_initialised || g_window) return false;
    // Resets every hint so nothing from an earlier call carries over; for the same reason the
    // stored hints are applied only after this reset.
    glfwDefaultWindowHints();
    // Zero bits mean "whatever the default is", as in the 2.7 call.
    if (red > 0) glfwWindowHint(GLFW_RED_BITS, red);
    if (green > 0) glfwWindowHint(GLFW_GREEN_BITS, green);
    if (blue > 0) glfwWindowHint(GLFW_BLUE_BITS, blue);
    if (alpha > 0) glfwWindowHint(GLFW_ALPHA_BITS, alpha);
    // Depth and stencil bits are passed on as given, zero included, unlike the colour bits.
    glfwWindowHint(GLFW_DEPTH_BITS, depth);
    glfwWindowHint(GLFW_STENCIL_BITS, stencil);
    for (const auto& h : g_hints) glfwWindowHint(h.first, h.second);
    g_hints.clear();  // 2.7 forgot its hints once a window was opened
    // The stored hints are already spent here, so a refused size still loses them.
    if (width <= 0 || height <= 0) return false;
    // A null monitor gives a windowed window, so fullscreen without a primary monitor opens
    // windowed.
    g_window = glfwCreateWindow(width, height, "", fullscreen ? glfwGetPrimaryMonitor() : nullptr,
                                nullptr);
    if (!g_window) return false;
    // The context must be current before procAddress can look up functions.
    glfwMakeContextCurrent(g_window);
    return true;
}

bool windowOpen()
{
    // False once the user has asked to close the window, though g_window stays set and openWindow
    // still refuses a second one.
    return g_window && !glfwWindowShouldClose(g_window);
}

std::vector<VideoMode> videoModes()
{
    std::vector<VideoMode> out;
    if (!g_initialised) return out;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return out;
    int count = 0;
    const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
    for (int i = 0; i < count; ++i) {
        // Modes that differ only in refresh rate collapse to the first one listed: 1920 x 1080 at
        // 60 and 144 Hz, both 8/8/8 bits, give one entry.
        VideoMode m{modes[i].width, modes[i].height, modes[i].redBits, modes[i].greenBits,
                    modes[i].blueBits};
        // GLFW 3 lists one mode per refresh rate; 2.7 knew no refresh rates.
        bool seen = std::any_of(out.begin(), out.end(), [&](const VideoMode& o) {
            return o.width == m.width && o.height == m.height && o.red == m.red &&
                   o.green == m.green && o.blue == m.blue;
        });
        if (!seen) out.push_back(m);
    }
    return out;
}

void setTitle(const std::string& title)
{
    if (g_window) glfwSetWindowTitle(g_window, title.c_str());
}

void swapBuffers()
{
    if (g_window) glfwSwapBuffers(g_window);
}

void pollEvents()
{
    if (g_initialised) glfwPollEvents();
}

double time()
{
    return g_initialised ? glfwGetTime() : 0.0;
}

int key(int key27)
{
    if (!g_window) return 0;
    int k = glfw3Key(key27);
    if (k == GLFW_KEY_UNKNOWN) return 0;
    return glfwGetKey(g_window, k) == GLFW_PRESS ? 1 : 0;
}

int mouseButton(int button)
{
    // Out-of-range buttons answer 0 without reaching GLFW.
    if (!g_window || button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return 0;
    return glfwGetMouseButton(g_window, button) == GLFW_PRESS ? 1 : 0;
}

void mousePos(int* x, int* y)
{
    double dx = 0.0, dy = 0.0;
    if (g_window) glfwGetCursorPos(g_window, &dx, &dy);
    // The position comes as doubles and is truncated toward zero, so 12.7 gives 12; without a
    // window both are 0.
    if (x) *x = static_cast<int>(dx);
    if (y) *y = static_cast<int>(dy);
}

void setMousePos(int x, int y)
{
    if (g_window) glfwSetCursorPos(g_window, x, y);
}

void setCursorEnabled(bool enabled)
{
    if (g_window)
        glfwSetInputMode(g_window, GLFW_CURSOR, enabled ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_DISABLED);
}

void* procAddress(const char* name)
{
    // Without a window there is no current context to look the name up in.
    if (!g_window) return nullptr;
    return reinterpret_cast<void*>(glfwGetProcAddress(name));
}

} // namespace desktop
