// Plays the whole game from a script of frames: the real start-up, frame loop,
// renderer, picking, grid and movement, with the window layer's input and timer
// scripted. Level 1's blocks are picked, slid, rolled, undone and redone with the
// grid and the block meshes checked against each other; both levels are solved
// (replay_plan.h), a beacon is collected on the way, and a click on the end cube
// ends the program with exit code 0.
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "app/Input.h"
#include "app/Levels.h"
#include "app/PlayerMovement.h"
#include "grid/LevelGrid.h"
#include "platform/glfw27.h"
#include "render/Renderer.h"
#include "scene/Mesh.h"
#include "scene/SceneModel.h"
#include "replay_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using glfw27::ScriptedFrame;
using glfw27::ScriptedInput;
using replay_plan::BlockMove;
using replay_plan::RouteStep;

constexpr double kFrameTime = 1.0 / 60.0;

// A failed check inside the replay: the game runs in a child process, so it
// reports on stderr and ends with a code the parent sees.
[[noreturn]] void replayFailed(const std::string& what)
{
    std::fprintf(stderr, "replay: %s (level %d)\n", what.c_str(), g_currentLevel);
    std::fflush(stdout);
    _exit(3);
}

class Replay {
public:
    Replay() { glfw27::setInputSource(&input_); }

    void start() { startGame(state_); }

    // One frame with these inputs held.
    void frame(std::vector<int> keys = {}, std::vector<int> buttons = {}, int mouseX = -1,
               int mouseY = -1)
    {
        ScriptedFrame f;
        f.keys = std::move(keys);
        f.buttons = std::move(buttons);
        if (mouseX >= 0) {
            f.moveMouse = true;
            f.mouseX = mouseX;
            f.mouseY = mouseY;
        }
        f.times = {time_};
        input_.append(f);
        runFrame(state_);
        time_ += kFrameTime;
        if (++frames_ > 20000) replayFailed("script too long");
    }

    void idle(int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }

    // Pressed for one frame, released in the next.
    void tap(int key)
    {
        frame({key});
        frame();
    }

    // Waits out the level intro, after which the blocks sit on their cells.
    void waitForIntro()
    {
        for (int i = 0; i < 400 && (g_introActive || g_levelStarted); ++i) frame();
        if (g_introActive) replayFailed("intro did not end");
    }

    LevelGrid& grid() { return *state_.grid; }
    PlayerBox& box() { return *state_.box; }

    // ---- Overview: picking and moving blocks ----

    // The screen position of a world point in the current view.
    bool project(const glm::vec3& world, int& x, int& y)
    {
        const glm::vec4 clip = g_camera->projection * g_camera->viewMatrix() * glm::vec4(world, 1.0f);
        if (clip.w <= 0.0f) return false;
        const float nx = clip.x / clip.w, ny = clip.y / clip.w;
        if (std::fabs(nx) > 0.98f || std::fabs(ny) > 0.98f) return false;
        x = static_cast<int>((nx + 1.0f) * 0.5f * g_windowWidth);
        y = static_cast<int>((1.0f - ny) * 0.5f * g_windowHeight);
        return true;
    }

    // Clicks on the block's visible faces until it is the selected one.
    void pick(int id)
    {
        const int index = grid().indexOfId(id);
        if (index < 0) replayFailed("no block " + std::to_string(id) + " to pick");
        const std::vector<int>& cells = grid().objectCells[index];
        const glm::vec3 o = grid().origin;
        const float c = LevelGrid::kCellSize;
        for (std::size_t i = 0; i + 2 < cells.size(); i += 3) {
            const int x = cells[i], y = cells[i + 1], z = cells[i + 2];
            const glm::vec3 centre(o.x + c * x + c / 2, o.y + c * z + c / 2, o.z + c * y - c / 2);
            // Top face first, then the faces towards the overview camera (+x, +z).
            const glm::vec3 spots[] = {centre + glm::vec3(0, c / 2 - 0.2f, 0),
                                       centre + glm::vec3(0, 0, c / 2 - 0.2f),
                                       centre + glm::vec3(c / 2 - 0.2f, 0, 0)};
            for (const glm::vec3& spot : spots) {
                int sx, sy;
                if (!project(spot, sx, sy)) continue;
                frame({}, {glfw27::GLFW_MOUSE_BUTTON_LEFT}, sx, sy);
                frame();
                if (g_selectedObjectId == id) return;
            }
        }
        replayFailed("could not pick block " + std::to_string(id));
    }

    void setSlideMode(bool slide)
    {
        if (g_slideMode == slide) return;
        frame({}, {glfw27::GLFW_MOUSE_BUTTON_RIGHT});
        frame();
        if (g_slideMode != slide) replayFailed("right button did not switch slide and roll");
    }

    void move(const BlockMove& m)
    {
        int x, y, z;
        if (!grid().firstCell(m.blockId, x, y, z) || x != m.anchorX || y != m.anchorY ||
            z != m.anchorZ)
            replayFailed("block " + std::to_string(m.blockId) + " is not where the plan has it");
        if (g_selectedObjectId != m.blockId) pick(m.blockId);
        setSlideMode(!m.roll);
        const int before = grid().historyPos;
        const CellGrid cellsBefore = grid().cells;
        tap(m.key);
        if (grid().cells == cellsBefore) replayFailed("move did not change the grid");
        if (grid().historyPos != std::min(before + 1, LevelGrid::kHistorySlots - 1))
            replayFailed("move stored no undo step");
        checkMeshesOnCells();
    }

    // Every block mesh covers exactly its block's cells.
    void checkMeshesOnCells()
    {
        SceneModel* model = g_renderer->activeModels.begin()->second;
        const glm::vec3 o = grid().origin;
        const float c = LevelGrid::kCellSize;
        for (int id : g_levelObjectIds[g_currentLevel]) {
            if (id == -1) continue;
            const int index = grid().indexOfId(id);
            if (index < 0) continue;
            const std::vector<int>& cells = grid().objectCells[index];
            glm::vec3 lo(1e9f), hi(-1e9f);
            for (std::size_t i = 0; i + 2 < cells.size(); i += 3) {
                const glm::vec3 cmin(o.x + c * cells[i], o.y + c * cells[i + 2],
                                     o.z + c * (cells[i + 1] - 1));
                lo = glm::min(lo, cmin);
                hi = glm::max(hi, cmin + glm::vec3(c));
            }
            glm::vec3 mlo(1e9f), mhi(-1e9f);
            for (Mesh* mesh : model->meshes()) {
                if (mesh->id != id) continue;
                for (std::size_t i = 0; i + 2 < mesh->positions.size(); i += 3) {
                    const glm::vec3 p(mesh->modelMatrix * glm::vec4(mesh->positions[i],
                                                                    mesh->positions[i + 1],
                                                                    mesh->positions[i + 2], 1.0f));
                    mlo = glm::min(mlo, p);
                    mhi = glm::max(mhi, p);
                }
            }
            if (glm::any(glm::greaterThan(glm::abs(lo - mlo), glm::vec3(0.01f))) ||
                glm::any(glm::greaterThan(glm::abs(hi - mhi), glm::vec3(0.01f))))
                replayFailed("mesh of block " + std::to_string(id) + " is off its cells");
        }
    }

    // ---- Walking ----

    glm::vec3 cellCentre(int x, int y) const
    {
        const glm::vec3 o = state_.grid->origin;
        const float c = LevelGrid::kCellSize;
        return glm::vec3(o.x + c * x + c / 2, 0.0f, o.z + c * y - c / 2);
    }

    bool landed() const { return !g_jumping && g_jumpTimer == g_jumpDuration; }

    // Walks (at yaw 270: D +x, A -x, W -z, S +z) to the centre of a cell,
    // jumping first when the step climbs. Stops early when the level changes.
    void walkTo(const RouteStep& step)
    {
        const int level = g_currentLevel;
        const glm::vec3 target = cellCentre(step.x, step.y);
        const float halfStep = static_cast<float>(25.0 * kFrameTime / 2);
        bool jumped = !step.jump;
        for (int i = 0; i < 400; ++i) {
            if (g_currentLevel != level) return;
            const float dx = target.x - g_camera->position.x;
            const float dz = target.z - g_camera->position.z;
            std::vector<int> keys;
            if (dx > halfStep) keys.push_back('D');
            if (dx < -halfStep) keys.push_back('A');
            if (dz < -halfStep) keys.push_back('W');
            if (dz > halfStep) keys.push_back('S');
            if (keys.empty() && jumped) {
                for (int w = 0; w < 120 && !landed(); ++w) frame();
                return;
            }
            if (!jumped) {
                for (int w = 0; w < 120 && !landed(); ++w) frame();
                keys.push_back(glfw27::GLFW_KEY_SPACE);
                jumped = true;
            }
            frame(keys);
        }
        replayFailed("could not walk to cell (" + std::to_string(step.x) + ", " +
                     std::to_string(step.y) + ", " + std::to_string(step.z) + ")");
    }

    template <std::size_t N>
    void walkRoute(const RouteStep (&route)[N], const std::vector<RouteStep>& detour = {},
                   int detourAfter = -1)
    {
        const int level = g_currentLevel;
        for (std::size_t i = 0; i < N && g_currentLevel == level; ++i) {
            walkTo(route[i]);
            if (static_cast<int>(i) == detourAfter)
                for (const RouteStep& d : detour) walkTo(d);
        }
        // The exit is reached while walking into the last cell.
        for (int i = 0; i < 60 && g_currentLevel == level; ++i) frame({'W'});
        if (g_currentLevel != level + 1) replayFailed("exit not reached");
    }

    void enterWalkMode()
    {
        // Mouse at the centre, so the first walking frame does not turn the view.
        frame({}, {}, g_screenCentreX, g_screenCentreY);
        tap(glfw27::GLFW_KEY_ENTER);
        if (g_walkMode != 1) replayFailed("Enter did not switch to walking");
        if (g_camera->yaw != 270.0f) replayFailed("walking view is not along -z");
    }

    void enterOverview()
    {
        tap(glfw27::GLFW_KEY_ENTER);
        if (g_walkMode != 0) replayFailed("Enter did not switch to the overview");
    }

    // Saves the window's picture as a binary PPM, for the README's screenshots.
    void screenshot(const char* name)
    {
        const char* dir = std::getenv("GAME_SCREENSHOT_DIR");
        if (!dir) return;
        std::vector<unsigned char> rgb(static_cast<std::size_t>(g_windowWidth) * g_windowHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        // The back buffer holds the frame just drawn only before the swap, so
        // draw it once more.
        g_renderer->renderFrame();
        glReadPixels(0, 0, g_windowWidth, g_windowHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
        out << "P6\n" << g_windowWidth << " " << g_windowHeight << "\n255\n";
        for (int row = g_windowHeight - 1; row >= 0; --row)
            out.write(reinterpret_cast<const char*>(&rgb[static_cast<std::size_t>(row) * g_windowWidth * 3]),
                      g_windowWidth * 3);
    }

private:
    ScriptedInput input_;
    MainState state_;
    double time_ = 1.0;
    int frames_ = 0;
};

// Level 1: the plan's moves, with an undo and a redo after the first one.
void playLevel1(Replay& r)
{
    r.waitForIntro();
    r.checkMeshesOnCells();
    r.screenshot("level1");
    bool first = true;
    for (const BlockMove& m : replay_plan::kLevel1Moves) {
        const CellGrid before = r.grid().cells;
        r.move(m);
        if (!first) continue;
        first = false;
        const CellGrid after = r.grid().cells;
        r.tap(glfw27::GLFW_KEY_DOWN);
        if (r.grid().cells != before) replayFailed("undo did not restore the grid");
        r.checkMeshesOnCells();
        r.tap(glfw27::GLFW_KEY_UP);
        if (r.grid().cells != after) replayFailed("redo did not restore the move");
        r.checkMeshesOnCells();
    }
    r.enterWalkMode();
    // On the wall block by the right-hand wall, a step aside collects beacon 13.
    const std::vector<RouteStep> detour = {
        {7, 2, 2, false, false, false},
        {7, 1, 2, false, false, false},
        {7, 2, 2, false, false, false},
        {6, 2, 2, false, false, false},
    };
    int detourAfter = -1;
    for (std::size_t i = 0; i < std::size(replay_plan::kLevel1Route); ++i) {
        const RouteStep& s = replay_plan::kLevel1Route[i];
        if (s.x == 6 && s.y == 2 && s.z == 2) detourAfter = static_cast<int>(i);
    }
    if (detourAfter < 0) replayFailed("the plan's route no longer passes the beacon");
    r.walkRoute(replay_plan::kLevel1Route, detour, detourAfter);
}

void playLevel2(Replay& r)
{
    if (r.grid().sizeZ != 10) replayFailed("second layout not loaded");
    r.waitForIntro();
    r.enterOverview();
    r.checkMeshesOnCells();
    r.screenshot("level2");
    for (const BlockMove& m : replay_plan::kLevel2Moves) r.move(m);
    r.enterWalkMode();
    r.walkRoute(replay_plan::kLevel2Route);
}

void playEndScene(Replay& r)
{
    r.idle(30);
    r.screenshot("endscene");
    // The mouse look keeps the mouse at the screen centre, where the end cube stands.
    r.frame({}, {glfw27::GLFW_MOUSE_BUTTON_LEFT});
    r.frame();
    replayFailed("clicking the end cube did not end the program");
}

void runReplay(const std::string& outputFile)
{
    if (!std::freopen(outputFile.c_str(), "w", stdout)) _exit(4);
    Replay r;
    r.start();
    playLevel1(r);
    if (g_currentLevel != 1) replayFailed("level 1 not won");
    playLevel2(r);
    if (g_currentLevel != 2) replayFailed("level 2 not won");
    playEndScene(r);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int countLines(const std::string& text, const std::string& line)
{
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l);)
        if (l == line) ++n;
    return n;
}

TEST(Replay, BothLevelsAndTheEndScene)
{
    const std::string output =
        testing::TempDir() + "replay_output_" + std::to_string(getpid()) + ".txt";
    EXPECT_EXIT(runReplay(output), testing::ExitedWithCode(0), "");
    const std::string text = readFile(output);
    std::remove(output.c_str());
    EXPECT_EQ(2, countLines(text, "Level won")) << text;
    EXPECT_GE(countLines(text, "Score beacon ID 13 collected"), 1);
    EXPECT_GE(countLines(text, "Valid object ID 5 chosen."), 1);
    EXPECT_GE(countLines(text, "Valid object ID 37 chosen."), 1);
    EXPECT_EQ(1, countLines(text, "Valid object ID 1 chosen."));
}

} // namespace
