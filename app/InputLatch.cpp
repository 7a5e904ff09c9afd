/*
 * Turns held keys and buttons into single presses: edge returns true only on the first frame an
 * input is down while its latch is clear.
 */
#include "app/InputLatch.h"

#include "platform/glfw27.h"

using namespace glfw27;

namespace {

bool edge(bool down, bool& latch)
{
    if (!down) {
        latch = false;
        return false;
    }
    if (latch) return false;
    latch = true;
    return true;
}

} // namespace

bool keyPressedOnce(int key, bool& latch) { return edge(glfwGetKey(key) == GLFW_PRESS, latch); }

bool buttonPressedOnce(int button, bool& latch)
{
    return edge(glfwGetMouseButton(button) == GLFW_PRESS, latch);
}
