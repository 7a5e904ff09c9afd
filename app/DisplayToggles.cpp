/*
 * Turns function-key presses into changes of the shared display switches and the renderer's filter
 * settings, each acting once per press through its own latch, and prints the new texture-filter or
 * switch state to the console.
 */
#include "app/DisplayToggles.h"

#include "app/GameLoop.h"
#include "app/InputLatch.h"
#include "platform/glfw27.h"
#include "render/Renderer.h"

#include <iostream>

using namespace glfw27;

bool g_keyF2Latch = false, g_keyF3Latch = false, g_keyF4Latch = false, g_keyF5Latch = false,
     g_keyF6Latch = false, g_keyF7Latch = false;

std::string filterLine(int sampling, int mipmapMode)
{
    static const char* const lines[2][3] = {
        {"      NN sampling with     no mipmaps", "      NN sampling with     NN mipmaps",
         "      NN sampling with linear mipmaps"},
        {"Bilinear sampling with     no mipmaps", "Bilinear sampling with     NN mipmaps",
         "Bilinear sampling with linear mipmaps (= trilinear filtering)"},
    };
    // Out-of-range settings get no text; sampling 1 with mode 2 gives the trilinear line.
    if (sampling < 0 || sampling > 1 || mipmapMode < 0 || mipmapMode > 2) return "";
    return lines[sampling][mipmapMode];
}

void handleDisplayToggles()
{
    if (keyPressedOnce(GLFW_KEY_F2, g_keyF2Latch)) {
        // Refused while the window is open, which it always is here.
        glfwOpenWindow(g_windowWidth, g_windowHeight, 0, 0, 0, 0, 24, 8, GLFW_WINDOW);
    }
    if (keyPressedOnce(GLFW_KEY_F3, g_keyF3Latch))
        g_drawMode = g_drawMode == GL_TRIANGLES ? GL_LINES : GL_TRIANGLES;
    if (keyPressedOnce(GLFW_KEY_F4, g_keyF4Latch)) {
        // Alternates between 0 and 1.
        g_renderer->sampling = (g_renderer->sampling + 1) % 2;
        // Flags the renderer to apply the changed filter.
        g_renderer->filterDirty = true;
        std::cout << filterLine(g_renderer->sampling, g_renderer->mipmapMode) << std::endl;
    }
    if (keyPressedOnce(GLFW_KEY_F5, g_keyF5Latch)) {
        // Cycles 0, 1, 2 and back to 0.
        g_renderer->mipmapMode = (g_renderer->mipmapMode + 1) % 3;
        g_renderer->filterDirty = true;
        std::cout << filterLine(g_renderer->sampling, g_renderer->mipmapMode) << std::endl;
    }
    if (keyPressedOnce(GLFW_KEY_F6, g_keyF6Latch)) {
        // The message is chosen from the old value, so it names the state after the flip.
        std::cout << (g_useVertexArrays ? "Vertex Array off" : "Vertex Array on") << std::endl;
        g_useVertexArrays = !g_useVertexArrays;
    }
    if (keyPressedOnce(GLFW_KEY_F7, g_keyF7Latch)) {
        std::cout << (g_frustumCulling ? "View frustum culling off" : "View frustum culling on")
                  << std::endl;
        g_frustumCulling = !g_frustumCulling;
    }
}
