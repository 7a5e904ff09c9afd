// A GL 3.3 core context for tests, made once per test process through the
// window layer (a small hidden-away window on the test's X display), with
// GLEW started and one vertex array object bound, as the game has at start.
//
//   TEST(Something, Draws) {
//       ASSERT_TRUE(GlTestContext::ensure());
//       ...
//   }
#pragma once

#include "platform/glfw27.h"

#include <GL/glew.h>

class GlTestContext {
public:
    // True once the context is current; later calls reuse it.
    static bool ensure(int width = 640, int height = 480)
    {
        static const bool ready = open(width, height);
        return ready;
    }

private:
    static bool open(int width, int height)
    {
        using namespace glfw27;
        if (!glfwInit()) return false;
        glfwOpenWindowHint(GLFW_OPENGL_VERSION_MAJOR, 3);
        glfwOpenWindowHint(GLFW_OPENGL_VERSION_MINOR, 3);
        glfwOpenWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        if (!glfwOpenWindow(width, height, 0, 0, 0, 0, 24, 8, GLFW_WINDOW)) return false;
        // Core entry points have no extension string, so GLEW must not skip them.
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) return false;
        // glewInit may leave an error behind on a core context.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        return glGetError() == GL_NO_ERROR;
    }
};
