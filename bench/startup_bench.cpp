// Start-up benchmark: time from entering main to the end of the first frame,
// for the game (window, GL, shaders, shadow map, the three level imports, the
// first frame) and for a bare program that only opens the same window and
// context and swaps once. Prints one line: "<mode> <ms> <peak resident kB>".
// Run both side by side under one X server (scripts/bench.sh does).
#include "app/GameLoop.h"
#include "platform/glfw27.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

using namespace glfw27;

namespace {

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void bareStart()
{
    glfwInit();
    glfwOpenWindowHint(GLFW_OPENGL_VERSION_MAJOR, 3);
    glfwOpenWindowHint(GLFW_OPENGL_VERSION_MINOR, 3);
    glfwOpenWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWvidmode modes[100];
    const int n = glfwGetVideoModes(modes, 100);
    if (n < 1 || !glfwOpenWindow(modes[n - 1].Width, modes[n - 1].Height, 0, 0, 0, 0, 24, 8,
                                 GLFW_WINDOW))
        std::exit(1);
    glewExperimental = GL_TRUE;
    glewInit();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers();
}

} // namespace

int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    if (bare) {
        bareStart();
    } else {
        // The game's console lines are not part of the figure.
        std::cout.setstate(std::ios::failbit);
        MainState state;
        startGame(state);
        runFrame(state);
        std::cout.clear();
    }
    glFinish();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %.1f %ld\n", bare ? "bare" : "game", ms, peakResidentKb());
    std::fflush(stdout);
    glfwTerminate();
    return 0;
}
