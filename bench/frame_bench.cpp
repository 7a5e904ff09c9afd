// Frame benchmark: the median frame time of the real renderer on level 1 (after
// the level intro) in two poses, each against a bare loop that only clears the
// 4096 x 4096 shadow map and the window and swaps:
//   overview: the level's start pose, looking away from the sun, so every sun
//     and flare square falls off-screen;
//   facing the sun: the sun and its four flares on screen, where the sun's
//     squares, drawn once for every mesh, cover much of the window.
// Beside them, in both poses, a level at the import's caps in place of level
// 1: kMaxMeshNodes mesh nodes, each with a triangle of its own, below a chain
// of 999 nodes, and layers that each move every node, as many as kMaxFrameWork
// allows; every mesh animates. In each pose its frame rate must stay within a
// tenth of level 1's. Facing the sun is the dearest: the squares are filled
// once for every mesh.
// FRAME_BENCH_MESH_NODES=<n> builds the caps level with n mesh nodes (at most
// kMaxMeshNodes) in place of the cap, to try a lower one.
// Run it under an X server of 1280 x 1024, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./frame_bench [frames] [screenshot.ppm]
// It works from the staged run directory (level files, Shader/, Textures/).
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "app/Levels.h"
#include "platform/glfw27.h"
#include "render/Renderer.h"
#include "scene/FbxLoader.h"
#include "scene/LevelLimits.h"
#include "scene/SceneModel.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace glfw27;

namespace {

using Clock = std::chrono::steady_clock;

struct Pose {
    glm::vec4 position;
    float yaw, pitch;
};

// Looking up towards the sun from above the level: the sun and all four
// flares are on screen.
const Pose kFacingTheSun{glm::vec4(-10.0f, 9.0f, 20.0f, 1.0f), 100.0f, 20.0f};

void usePose(const Pose& pose)
{
    g_camera->position = pose.position;
    g_camera->yaw = pose.yaw;
    g_camera->pitch = pose.pitch;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One game frame as the loop draws it once the intro is over.
void gameFrame()
{
    g_renderer->updateModels(16, g_levelObjectIds[g_currentLevel], false);
    g_renderer->renderFrame();
    glfwSwapBuffers();
}

// The floor under any frame: both clears and the swap.
void bareFrame()
{
    glBindFramebuffer(GL_FRAMEBUFFER, g_renderer->shadowFramebuffer);
    glViewport(0, 0, 4096, 4096);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, g_renderer->width, g_renderer->height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glfwSwapBuffers();
}

template <class Frame>
void timeFrames(Frame frame, int count, std::vector<double>& ms)
{
    for (int i = 0; i < count; ++i) {
        // What the frame before left queued is not this frame's.
        glFinish();
        const Clock::time_point start = Clock::now();
        frame();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
}

void writeScreenshot(const std::string& path, int width, int height)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = height - 1; y >= 0; --y)
        out.write(reinterpret_cast<const char*>(&rgb[static_cast<size_t>(y) * width * 3]), width * 3);
}

// The level at the caps, written by the test tool bigfbx; null when it
// cannot be made or the import refuses it.
constexpr std::size_t kCapsChain = 999;
std::vector<int> kNoBlocks;

SceneModel* capsLevel(const std::string& path, std::size_t meshNodes)
{
    const std::size_t nodes = kCapsChain + meshNodes;
    const std::size_t layers = fbxscene::kMaxFrameWork / nodes - 1;
    const std::string command = std::string(BIGFBX) + " layers moved=" + std::to_string(nodes) + " " +
                                std::to_string(kCapsChain) + " " + std::to_string(meshNodes) + " " +
                                std::to_string(layers) + " " + path;
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        return nullptr;
    }
    std::printf("level at the caps:      %zu mesh nodes below %zu, %zu layers, frame work %zu of %zu\n", meshNodes,
                kCapsChain, layers, nodes * (layers + 1), fbxscene::kMaxFrameWork);
    return new SceneModel(g_fbxLoader->importFile(path));
}

// The mesh nodes of the caps level: the cap, or a lower count to try.
bool capsMeshNodes(std::size_t& meshNodes)
{
    meshNodes = fbxscene::kMaxMeshNodes;
    const char* text = std::getenv("FRAME_BENCH_MESH_NODES");
    if (!text || !*text) return true;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (*end || n == 0 || n > fbxscene::kMaxMeshNodes) {
        std::fprintf(stderr, "FRAME_BENCH_MESH_NODES must be 1 to %zu, not '%s'\n", fbxscene::kMaxMeshNodes, text);
        return false;
    }
    meshNodes = static_cast<std::size_t>(n);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const std::string screenshot = argc > 2 ? argv[2] : "";
#ifdef GAME_RUN_DIR
    if (chdir(GAME_RUN_DIR) != 0) std::perror(GAME_RUN_DIR);
#endif

    // Start-up chatter (and any start-up failure) goes to stderr; the results to stdout.
    std::streambuf* console = std::cout.rdbuf(std::cerr.rdbuf());
    MainState state;
    startGame(state);
    std::cout.rdbuf(console);

    // The intro's animation, then the blocks snapped onto their cells as the
    // intro's end does; a few more frames settle the driver's caches.
    for (int i = 0; i < 10; ++i) {
        g_renderer->updateModels(16, g_levelObjectIds[g_currentLevel], true);
        g_renderer->renderFrame();
        glfwSwapBuffers();
    }
    placeLevelObjects(*state.grid);
    for (int i = 0; i < 20; ++i) gameFrame();
    if (!screenshot.empty()) {
        g_renderer->updateModels(0, g_levelObjectIds[g_currentLevel], false);
        g_renderer->renderFrame();
        glFinish();
        writeScreenshot(screenshot, g_renderer->width, g_renderer->height);
        glfwSwapBuffers();
    }

    std::size_t meshNodes = 0;
    if (!capsMeshNodes(meshNodes)) return 2;
    std::streambuf* quiet = std::cout.rdbuf(std::cerr.rdbuf());
    const std::string capsPath = "/tmp/frame_bench_caps." + std::to_string(getpid()) + ".fbx";
    SceneModel* caps = capsLevel(capsPath, meshNodes);
    std::remove(capsPath.c_str());
    std::cout.rdbuf(quiet);
    if (!caps) return 1;
    registerLevel("caps", caps);
    auto capsFrame = [] {
        g_renderer->updateModels(16, kNoBlocks, false);
        g_renderer->renderFrame();
        glfwSwapBuffers();
    };
    // Each level timed in a pose: level 1 or the caps level in its place.
    const Pose overview{g_camera->position, g_camera->yaw, g_camera->pitch};
    auto timeCaps = [&](const Pose& pose, int count, std::vector<double>& ms) {
        usePose(pose);
        deactivateLevel("level1");
        activateLevel("caps");
        timeFrames(capsFrame, count, ms);
        deactivateLevel("caps");
        activateLevel("level1");
    };
    // The caps level's first frames make its buffers and fill the caches.
    std::vector<double> warmUp;
    timeCaps(overview, 2, warmUp);
    timeCaps(kFacingTheSun, 2, warmUp);

    // One frame of each loop in turn, so drift in the machine's load hits every
    // loop alike: a caps frame facing the sun may take a second, and a block of
    // them would meet a load that level 1's block of short frames did not.
    std::vector<double> overviewMs, sunMs, bareMs, capsMs, capsSunMs;
    for (int done = 0; done < frames; ++done) {
        usePose(overview);
        timeFrames(gameFrame, 1, overviewMs);
        usePose(kFacingTheSun);
        timeFrames(gameFrame, 1, sunMs);
        timeFrames(bareFrame, 1, bareMs);
        timeCaps(overview, 1, capsMs);
        timeCaps(kFacingTheSun, 1, capsSunMs);
    }

    const double over = median(overviewMs), sun = median(sunMs), bare = median(bareMs);
    const double capsOver = median(capsMs), capsSun = median(capsSunMs);
    std::printf("window %d x %d, %zu frames each\n", g_renderer->width, g_renderer->height,
                bareMs.size());
    std::printf("overview frame median:  %8.3f ms\n", over);
    std::printf("facing the sun median:  %8.3f ms\n", sun);
    std::printf("bare loop median:       %8.3f ms\n", bare);
    std::printf("ratio overview/bare:    %8.3f\n", over / bare);
    std::printf("ratio facing sun/bare:  %8.3f\n", sun / bare);
    std::printf("level at the caps overview:       %8.3f ms\n", capsOver);
    std::printf("level at the caps facing the sun: %8.3f ms\n", capsSun);
    std::printf("frame rate caps/level 1 overview: %.3f\n", over / capsOver);
    std::printf("frame rate caps/level 1 facing the sun: %.3f\n", sun / capsSun);
    glfwTerminate();
    return 0;
}
