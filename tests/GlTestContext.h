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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

class GlTestContext {
public:
    // True once the context is current; later calls reuse it.
    static bool ensure(int width = 640, int height = 480)
    {
        static const bool ready = open(width, height);
        return ready;
    }

private:
    // The shared test display can refuse a connection for a moment (a loaded
    // machine, a server still starting), so a failed open is retried and the
    // step that failed is told, instead of a bare "no context" later.
    static bool open(int width, int height)
    {
        for (int attempt = 1; attempt <= 5; ++attempt) {
            if (attempt > 1) {
                glfw27::glfwTerminate();
                std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
            }
            const char* step = openOnce(width, height);
            if (*step == '\0') return true;
            const char* display = std::getenv("DISPLAY");
            std::fprintf(stderr, "GL test context: %s failed (attempt %d, DISPLAY=%s)\n", step,
                         attempt, display ? display : "unset");
        }
        return false;
    }

    // Empty when the context is ready, else the step that failed.
    static const char* openOnce(int width, int height)
    {
        using namespace glfw27;
        if (!glfwInit()) return "glfwInit";
        glfwOpenWindowHint(GLFW_OPENGL_VERSION_MAJOR, 3);
        glfwOpenWindowHint(GLFW_OPENGL_VERSION_MINOR, 3);
        glfwOpenWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        if (!glfwOpenWindow(width, height, 0, 0, 0, 0, 24, 8, GLFW_WINDOW)) return "glfwOpenWindow";
        // Core entry points have no extension string, so GLEW must not skip them.
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) return "glewInit";
        // glewInit may leave an error behind on a core context.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        return glGetError() == GL_NO_ERROR ? "" : "vertex array setup";
    }
};
