// Input handling with the scripted input source, on the real level scenes.
#include "app/Camera.h"
#include "app/DisplayToggles.h"
#include "app/GameLoop.h"
#include "app/Input.h"
#include "app/Levels.h"
#include "app/PlayerMovement.h"
#include "grid/LevelGrid.h"
#include "platform/glfw27.h"
#include "render/Renderer.h"
#include "scene/FbxLoader.h"
#include "scene/Mesh.h"
#include "scene/SceneModel.h"
#include "GlTestContext.h"
#include "OffAxisYaws.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

using glfw27::ScriptedFrame;
using glfw27::ScriptedInput;

// Builds one scripted frame in which exactly the listed keys are held, with a single time entry of
// 0.0; an empty list gives a frame with every key up, which is what the tests use to release a
// latch between two presses.
ScriptedFrame keys(std::vector<int> held)
{
    ScriptedFrame f;
    f.keys = std::move(held);
    f.times = {0.0};
    return f;
}

// The game's long-lived objects, made once for the process as main makes them.
void makeGameOnce()
{
    // The static flag makes the GL context, the window globals, the camera, renderer, loader and
    // both level models get built once per process, so every test shares them and SetUp has to
    // reset whatever a test may have changed.
    static bool made = false;
    if (made) return;
    made = true;
    ASSERT_TRUE(GlTestContext::ensure(640, 480));
    g_windowWidth = 640;
    g_windowHeight = 480;
    g_screenCentreX = 320;
    g_screenCentreY = 240;
    g_camera = new Camera();
    // Standard output is captured around the renderer's creation and the two imports, and the
    // captured text is thrown away, so their printing does not reach the printed output a test
    // compares.
    testing::internal::CaptureStdout();
    g_renderer = new Renderer();
    g_fbxLoader = new FbxLoader();
    g_level1Model = new SceneModel(g_fbxLoader->importFile("level1.fbx"));
    g_level2Model = new SceneModel(g_fbxLoader->importFile("level2.fbx"));
    testing::internal::GetCapturedStdout();
}

// Linear search of the model's meshes by id; gives nullptr when no mesh carries that id, which the
// tests check with ASSERT_NE before they use the result.
Mesh* meshOf(SceneModel* model, int id)
{
    for (Mesh* m : model->meshes())
        if (m->id == id) return m;
    return nullptr;
}

class InputTest : public testing::Test {
protected:
    // Puts the shared game back at a known start before each test: level 1 active, the camera at
    // its level pose, overview mode (walk mode 0) with sliding chosen, nothing selected, the
    // listed key latches released and the render settings the F-keys change back at their starting
    // values.
    void SetUp() override
    {
        makeGameOnce();
        initLevels();
        initJumpTables();
        g_renderer->activeModels.clear();
        registerLevel("level1", g_level1Model);
        activateLevel("level1");
        g_camera->reset();
        g_camera->setLevelPose();
        grid = std::make_unique<LevelGrid>(1);
        box = PlayerBox{};
        // The player box spans 4 units in x and z and 3 in y, from 5 to 2 units below its
        // reference point.
        box.localMax = glm::vec3(2.0f, -2.0f, 2.0f);
        box.localMin = glm::vec3(-2.0f, -5.0f, -2.0f);
        g_walkMode = 0;
        g_slideMode = true;
        g_selectedObjectId = -1;
        // Latches left set by a key held at the end of an earlier test would make the first press
        // here count as already held and be ignored.
        g_keyEnterLatch = g_keySpaceLatch = g_clickLatch = g_rightClickLatch = false;
        g_keyDownLatch = g_keyUpLatch = false;
        g_keyWLatch = g_keyALatch = g_keySLatch = g_keyDLatch = false;
        g_keyF2Latch = g_keyF3Latch = g_keyF4Latch = g_keyF5Latch = g_keyF6Latch = g_keyF7Latch =
            false;
        g_renderer->sampling = 1;
        g_renderer->mipmapMode = 0;
        g_useVertexArrays = false;
        g_frustumCulling = true;
        g_drawMode = GL_TRIANGLES;
        // Fills the fresh grid from the active level; the selection tests rely on block 6 starting
        // at cell (4, 3, 0).
        placeLevelObjects(*grid);
    }
    void TearDown() override
    {
        // The scripted source lives on play's stack, so it is detached here as well; the level
        // index goes back to 0 because several tests switch to levels 1 or 2.
        glfw27::setInputSource(nullptr);
        g_currentLevel = 0;
    }

    // Runs one handleInput call per scripted frame; returns what was printed.
    std::string play(std::vector<ScriptedFrame> frames, float dt = 0.02f)
    {
        // For each scripted frame, handleInput runs once with the same dt and then frameEnded
        // moves the script on; the source is detached before returning because input goes out of
        // scope with this call.
        ScriptedInput input(frames);
        glfw27::setInputSource(&input);
        testing::internal::CaptureStdout();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            handleInput(*grid, box, dt);
            input.frameEnded();
        }
        glfw27::setInputSource(nullptr);
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<LevelGrid> grid;
    PlayerBox box;
};

// F4 held over three frames acts once. F5 needs a frame with no keys between presses, and each
// press moves the mipmap mode one step: none, NN, linear, then none again.
TEST_F(InputTest, HeldFunctionKeyActsOnce)
{
    using namespace glfw27;
    EXPECT_EQ("      NN sampling with     no mipmaps\n",
              play({keys({GLFW_KEY_F4}), keys({GLFW_KEY_F4}), keys({GLFW_KEY_F4})}));
    EXPECT_EQ(
        "      NN sampling with     NN mipmaps\n"
        "      NN sampling with linear mipmaps\n"
        "      NN sampling with     no mipmaps\n",
        play({keys({GLFW_KEY_F5}), keys({}), keys({GLFW_KEY_F5}), keys({}), keys({GLFW_KEY_F5})}));
    // Changing the mipmap mode leaves the renderer's filterDirty flag set.
    EXPECT_TRUE(g_renderer->filterDirty);
}

TEST_F(InputTest, FunctionKeysActInOrderInEveryMode)
{
    using namespace glfw27;
    // SetUp is run again for each mode so the second pass starts from the same state as the first.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        SetUp();
        g_walkMode = mode;
        // All six keys in one frame: the output shows F4, F5, F6 and F7 acted in that order
        // whatever order the list gives, F3 switched the draw mode to lines and F2 printed
        // nothing.
        const std::string out = play({keys({GLFW_KEY_F7, GLFW_KEY_F6, GLFW_KEY_F5, GLFW_KEY_F4,
                                            GLFW_KEY_F3, GLFW_KEY_F2})});
        EXPECT_EQ(
            "      NN sampling with     no mipmaps\n"
            "      NN sampling with     NN mipmaps\n"
            "Vertex Array on\n"
            "View frustum culling off\n",
            out);
        EXPECT_EQ(static_cast<GLenum>(GL_LINES), g_drawMode);
        EXPECT_TRUE(g_useVertexArrays);
        EXPECT_FALSE(g_frustumCulling);
        EXPECT_EQ(1, glfwGetWindowParam(GLFW_OPENED));  // F2 changed nothing
    }
    // The empty frame first releases the latches left set by the last pass, so F6 and F7 act again
    // and switch both settings back.
    EXPECT_EQ("Vertex Array off\nView frustum culling on\n",
              play({keys({}), keys({glfw27::GLFW_KEY_F6, glfw27::GLFW_KEY_F7})}));
}

TEST_F(InputTest, EnterLatchIsSharedByBothModes)
{
    using namespace glfw27;
    // The saved position is read before Enter is pressed; entering walk mode puts the camera back
    // at it in x and z, and the same frame's fall lowers y below it.
    const glm::vec4 walkingPose = g_camera->savedPosition;
    g_slideMode = false;  // rolling chosen in the overview
    play({keys({GLFW_KEY_ENTER}), keys({GLFW_KEY_ENTER}), keys({GLFW_KEY_ENTER})});
    EXPECT_EQ(1, g_walkMode);  // held: switched once, not back
    EXPECT_TRUE(g_slideMode);  // leaving the overview chooses sliding again
    // Back at the walking pose (and falling from it).
    EXPECT_EQ(walkingPose.x, g_camera->position.x);
    EXPECT_EQ(walkingPose.z, g_camera->position.z);
    EXPECT_LT(g_camera->position.y, walkingPose.y);
    EXPECT_TRUE(box.attached);
    // The latch is still set from the held Enter above, so a frame with no keys comes first; the
    // next press switches back to overview.
    play({keys({}), keys({GLFW_KEY_ENTER})});
    EXPECT_EQ(0, g_walkMode);
}

TEST_F(InputTest, SwitchToOverviewStillTurnsByThatFramesMouse)
{
    using namespace glfw27;
    g_walkMode = 1;
    ScriptedFrame f = keys({GLFW_KEY_ENTER});
    f.moveMouse = true;
    f.mouseX = 330;  // 10 pixels right of the centre
    f.mouseY = 240;
    play({f}, 0.05f);
    EXPECT_EQ(0, g_walkMode);
    // Enter and a mouse offset in the same frame: the yaw still turns, 240 + 10 pixels × 40 × 0.05
    // s = 260, while the pitch is set to -30.
    EXPECT_FLOAT_EQ(240.0f + 10 * 40 * 0.05f, g_camera->yaw);
    EXPECT_EQ(-30.0f, g_camera->pitch);
    EXPECT_FALSE(glfw27::cursorEnabled());
}

// After the switch to overview, the cursor stays hidden on every frame Enter is still held and
// shows only on the first frame with it released.
TEST_F(InputTest, CursorStaysHiddenUntilEnterIsReleased)
{
    using namespace glfw27;
    g_walkMode = 1;
    g_camera->position = glm::vec4(0.0f, 20.0f, 0.0f, 1.0f);
    play({keys({GLFW_KEY_ENTER})});
    ASSERT_EQ(0, g_walkMode);
    for (int frame = 0; frame < 2; ++frame) {
        play({keys({GLFW_KEY_ENTER})});
        EXPECT_FALSE(cursorEnabled()) << "overview frame " << frame << " with Enter held";
    }
    play({keys({})});
    EXPECT_TRUE(cursorEnabled());
    EXPECT_EQ(0, g_walkMode);
}

TEST_F(InputTest, MouseLookTurnsRightAndTiltsDown)
{
    // 10 pixels right of and 10 below the screen centre, in walk mode and in
    // the end scene.
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        g_currentLevel = level;
        g_walkMode = 1;
        g_camera->position = glm::vec4(0.0f, 20.0f, 0.0f, 1.0f);
        g_camera->yaw = 100.0f;
        g_camera->pitch = 0.0f;
        ScriptedFrame f = keys({});
        f.moveMouse = true;
        f.mouseX = 330;
        f.mouseY = 250;
        play({f}, 0.05f);
        // 10 pixels right over 0.05 s gives 10 × 40 × 0.05 = 20 degrees, so yaw 100 becomes 120;
        // 10 pixels below the centre tilts the pitch from 0 to -20.
        EXPECT_FLOAT_EQ(120.0f, g_camera->yaw);
        EXPECT_FLOAT_EQ(-20.0f, g_camera->pitch);
    }
}

TEST_F(InputTest, SpaceStartsARiseAfterTheFramesVerticalStep)
{
    using namespace glfw27;
    g_walkMode = 1;
    g_camera->position = glm::vec4(0.0f, 20.0f, 0.0f, 1.0f);  // in open air
    const float dt = 0.02f;
    // The frame's vertical step is still a fall from standing (10 units a
    // second); the rise starts with the next frame.
    play({keys({GLFW_KEY_SPACE})}, dt);
    EXPECT_TRUE(g_jumping);
    EXPECT_EQ(0.0f, g_jumpTimer);
    EXPECT_FLOAT_EQ(20.0f - 10.0f * dt, g_camera->position.y);
    play({keys({})}, dt);
    EXPECT_FLOAT_EQ(20.0f - 10.0f * dt + 40.0f * dt, g_camera->position.y);
    // Space again while rising: the rise goes on as it was.
    play({keys({GLFW_KEY_SPACE}), keys({})}, dt);
    EXPECT_TRUE(g_jumping);
    EXPECT_FLOAT_EQ(3 * dt, g_jumpTimer);
    EXPECT_FLOAT_EQ(20.0f - 10.0f * dt + 3 * 40.0f * dt, g_camera->position.y);
}

// In the end scene each move key flies one unit along the heading (c, s): W forward, S back, D to
// (−s, c), A to (s, −c). The height stays at 20, so nothing pulls the camera down there.
TEST_F(InputTest, EndSceneFliesAlongTheView)
{
    g_currentLevel = 2;
    struct Case {
        int key;
        float x, z;  // where one unit of flight from the origin ends, from the heading (c, s)
    };
    for (float yaw : kOffAxisYaws) {
        const glm::vec2 h = heading(yaw);
        const Case cases[] = {
            {'W', h.x, h.y}, {'S', -h.x, -h.y}, {'D', -h.y, h.x}, {'A', h.y, -h.x}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "yaw " << yaw << ", key " << char(c.key));
            g_camera->position = glm::vec4(0.0f, 20.0f, 0.0f, 1.0f);
            g_camera->yaw = yaw;
            ScriptedFrame f = keys({c.key});
            f.moveMouse = true;  // the mouse at the centre: no turn
            f.mouseX = 320;
            f.mouseY = 240;
            // 25 units a second × 0.04 s is exactly one unit, which is why the positions are
            // compared with EXPECT_EQ.
            play({f}, 0.04f);  // 25 units a second: one unit
            EXPECT_EQ(c.x, g_camera->position.x);
            EXPECT_EQ(20.0f, g_camera->position.y);
            EXPECT_EQ(c.z, g_camera->position.z);
        }
    }
}

// W, A, S and D in one frame each store a step, so historyPos reaches 4, and the four moves cancel
// to leave block 6 at (4, 3, 0). A second frame with the same keys held adds nothing.
TEST_F(InputTest, FourMoveKeysInOneFrameEachStoreAStep)
{
    g_selectedObjectId = 6;  // the single cube at (4, 3, 0)
    play({keys({'W', 'A', 'S', 'D'})});
    EXPECT_EQ(4, grid->historyPos);
    int x, y, z;
    ASSERT_TRUE(grid->firstCell(6, x, y, z));
    EXPECT_EQ(4, x);
    EXPECT_EQ(3, y);
    EXPECT_EQ(0, z);
    // Held keys do not repeat.
    play({keys({'W', 'A', 'S', 'D'})});
    EXPECT_EQ(4, grid->historyPos);
}

TEST_F(InputTest, NothingSelectedMovesNothing)
{
    // With no block selected (id −1), the move keys change no cell and store no step.
    const CellGrid before = grid->cells;
    play({keys({'W'}), keys({}), keys({'D'})});
    EXPECT_EQ(before, grid->cells);
    EXPECT_EQ(0, grid->historyPos);
}

TEST_F(InputTest, SlideMovesTheBlockMeshOntoItsNewCell)
{
    g_selectedObjectId = 6;
    Mesh* mesh = meshOf(g_level1Model, 6);
    ASSERT_NE(nullptr, mesh);
    const glm::vec4 before = mesh->modelMatrix[3];
    play({keys({'D'})});
    // D slides block 6 from cells[0][4][3] to cells[0][5][3], and its mesh moves 7.5 units in x
    // with z unchanged; the Down arrow undoes both.
    EXPECT_EQ(6, grid->cells[0][5][3]);
    EXPECT_NEAR(before.x + 7.5f, mesh->modelMatrix[3].x, 1e-4f);
    EXPECT_NEAR(before.z, mesh->modelMatrix[3].z, 1e-4f);
    play({keys({glfw27::GLFW_KEY_DOWN})});  // undo puts it back
    EXPECT_EQ(6, grid->cells[0][4][3]);
    EXPECT_NEAR(before.x, mesh->modelMatrix[3].x, 1e-4f);
}

// A right click chooses rolling, and D then stores one step whose matrix carries a quarter turn.
// Undo and redo write the stored matrices into the mesh of the block selected now, block 5, not
// the one that moved: first slot 0's identity, then the rolled matrix.
TEST_F(InputTest, UndoAndRedoWriteIntoTheBlockSelectedNow)
{
    g_selectedObjectId = 6;
    // Roll block 6: its matrix after the roll carries a quarter turn.
    ScriptedFrame right;
    right.buttons = {glfw27::GLFW_MOUSE_BUTTON_RIGHT};
    right.times = {0.0};
    play({right, keys({'D'})});
    ASSERT_FALSE(g_slideMode);
    ASSERT_EQ(1, grid->historyPos);
    const glm::mat3 rolled(meshOf(g_level1Model, 6)->modelMatrix);
    ASSERT_NE(glm::mat3(1.0f), rolled);

    g_selectedObjectId = 5;
    Mesh* five = meshOf(g_level1Model, 5);
    play({keys({glfw27::GLFW_KEY_DOWN})});
    EXPECT_EQ(glm::mat3(1.0f), glm::mat3(five->modelMatrix));  // slot 0's identity
    play({keys({glfw27::GLFW_KEY_UP})});
    const glm::mat3 now(five->modelMatrix);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(rolled[c][r], now[c][r], 1e-5f);
}

// With an empty history, Down and Up store nothing and leave the selected mesh's matrix exactly as
// it was.
TEST_F(InputTest, NothingToUndoOrRedoWritesNoMatrix)
{
    g_selectedObjectId = 6;
    Mesh* mesh = meshOf(g_level1Model, 6);
    ASSERT_NE(nullptr, mesh);
    const glm::mat4 before = mesh->modelMatrix;
    play({keys({glfw27::GLFW_KEY_DOWN}), keys({glfw27::GLFW_KEY_UP})});
    EXPECT_EQ(0, grid->historyPos);
    EXPECT_EQ(before, mesh->modelMatrix);
}

// Level 2 is set up by hand: grid, index, level swap. Selecting block 5 there moves it from (5, 6,
// 0) to cells[0][6][6]; an id with no block in level 2 changes no cell and stores no step.
TEST_F(InputTest, SelectionCarriesIntoTheSecondLevel)
{
    g_selectedObjectId = 5;
    g_currentLevel = 1;
    grid->setupLevel(2);
    grid->rebuildIndex(true);
    deactivateLevel("level1");
    registerLevel("level2", g_level2Model);
    activateLevel("level2");
    play({keys({'D'})});  // block 5 of level 2 sits at (5, 6, 0)
    EXPECT_EQ(5, grid->cells[0][6][6]);
    EXPECT_EQ(1, grid->historyPos);

    g_selectedObjectId = 36;  // no such block here
    const CellGrid before = grid->cells;
    play({keys({'A'})});
    EXPECT_EQ(before, grid->cells);
    EXPECT_EQ(1, grid->historyPos);
}

} // namespace
