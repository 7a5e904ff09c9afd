/*
 * Runs the game from start-up to exit: gameMain calls startGame once, then runFrame until Escape
 * is held or the window closes. Each frame measures time and updates the frame-rate title,
 * advances animation and the level intro, renders, handles input, then swaps buffers. State is
 * shared through the globals here with the input, movement and rendering code; g_levelStarted, set
 * when a level starts, makes the next frame begin the intro.
 */
#include "app/GameLoop.h"

#include "app/Camera.h"
#include "app/Input.h"
#include "app/Levels.h"
#include "app/PlayerMovement.h"
#include "grid/LevelGrid.h"
#include "scene/FbxLoader.h"
#include "scene/SceneModel.h"
#include "platform/glfw27.h"
#include "render/Renderer.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

using namespace glfw27;

int g_windowWidth = 0, g_windowHeight = 0;
int g_screenCentreX = 0, g_screenCentreY = 0;
double g_lastTime = 0.0;
double g_frameDelta = 0.0;
int g_frameCount = 0;
bool g_levelStarted = false;
bool g_introActive = false;
Camera* g_camera = nullptr;
Renderer* g_renderer = nullptr;
FbxLoader* g_fbxLoader = nullptr;
SceneModel* g_level1Model = nullptr;
SceneModel* g_level2Model = nullptr;
SceneModel* g_endcubeModel = nullptr;

GLenum g_drawMode = GL_TRIANGLES;
bool g_useVertexArrays = false;
bool g_frustumCulling = true;

void listVideoModes()
{
    GLFWvidmode modes[100];
    // At most 100 modes are read.
    const int count = glfwGetVideoModes(modes, 100);
    for (int i = 0; i < count; ++i)
        std::cout << modes[i].Width << "x" << modes[i].Height << std::endl;
    // With no mode at all the sizes stay 0 and the window cannot open; start-up
    // then ends at the GLEW check with its message.
    if (count > 0) {
        // The last mode in the returned list sets the window size and the centre used for mouse
        // look.
        g_windowWidth = modes[count - 1].Width;
        g_windowHeight = modes[count - 1].Height;
        g_screenCentreX = g_windowWidth / 2;
        g_screenCentreY = g_windowHeight / 2;
    }
}

void initWindow()
{
    // Without GLFW nothing else can run, so the process ends with status 1.
    if (!glfwInit()) std::exit(1);
    std::cout << "Initialized GLFW \n";
    glfwOpenWindowHint(GLFW_OPENGL_VERSION_MAJOR, 3);
    glfwOpenWindowHint(GLFW_OPENGL_VERSION_MINOR, 3);
    glfwOpenWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    listVideoModes();
    // A failed open is not reported here.
    if (glfwOpenWindow(g_windowWidth, g_windowHeight, 0, 0, 0, 0, 24, 8, GLFW_WINDOW))
        std::cout << "OpenGL 3.3 core context created" << std::endl;
}

void printGLInfo()
{
    std::cout << "OpenGL Version: " << reinterpret_cast<const char*>(glGetString(GL_VERSION))
              << std::endl;
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // A mask of 1 is the core-profile bit, and flag 1 the forward-compatible bit.
    std::cout << (profile == 1 ? "Having a core-profile" : "Having a compatibility-profile")
              << std::endl;
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    std::cout << ((flags & 1) ? "Context is forward compatible."
                              : "Context is NOT forward compatible.")
              << std::endl;
    std::cout << "Doing illegal operation (glTranslate) now..." << std::endl;
    // A fixed-function call, which a core profile should reject with an error; the outcome is
    // printed either way.
    glTranslatef(1.0f, 0.0f, 0.0f);
    if (glGetError() != GL_NO_ERROR)
        std::cout << "(+) Illegal operation caused an error message.\n" << std::endl;
    else
        std::cout << "(-) Illegal operation did NOT cause an error message.\n" << std::endl;
}

namespace {

// Replaces GLEW's pointer with the one GLFW finds under the same name.
template <typename Fn>
void fetchEntryPoint(Fn& pointer, const char* name)
{
    // The name must match the GLEW symbol being replaced, since nothing checks it.
    pointer = reinterpret_cast<Fn>(glfwGetProcAddress(name));
}

void startGL()
{
    if (glGetError() != GL_NO_ERROR)
        std::cout << "GLEW Error: " << glewGetErrorString(glGetError());
    // Without this GLEW skips core entry points it finds no extension string for.
    glewExperimental = GL_TRUE;
    // Needs the context that initWindow opened, so it runs after it.
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        std::cout << "GLEW Error: " << glewGetErrorString(result) << std::flush;
        std::exit(1);
    }
    std::cout << "Initialized GLEW \n";
    fetchEntryPoint(__glewGenBuffers, "glGenBuffers");
    fetchEntryPoint(__glewBindBuffer, "glBindBuffer");
    fetchEntryPoint(__glewBufferData, "glBufferData");
    fetchEntryPoint(__glewDeleteBuffers, "glDeleteBuffers");
    fetchEntryPoint(__glewGenFramebuffers, "glGenFramebuffers");
    fetchEntryPoint(__glewBindFramebuffer, "glBindFramebuffer");
    fetchEntryPoint(__glewFramebufferTexture2D, "glFramebufferTexture2D");
    fetchEntryPoint(__glewCheckFramebufferStatus, "glCheckFramebufferStatus");
    fetchEntryPoint(__glewGenVertexArrays, "glGenVertexArrays");
    fetchEntryPoint(__glewBindVertexArray, "glBindVertexArray");
}

} // namespace

void startGame(MainState& state)
{
    // Levels come first, since the camera pose and the grid read g_currentLevel.
    initLevels();
    initJumpTables();
    initWindow();
    startGL();
    printGLInfo();
    g_camera = new Camera();
    state.box = new PlayerBox();
    // The box spans 2 to 5 units below the camera and 2 either side.
    state.box->localMax = glm::vec3(2.0f, -2.0f, 2.0f);
    state.box->localMin = glm::vec3(-2.0f, -5.0f, -2.0f);
    state.box->attached = false;
    g_camera->setLevelPose();
    // Grid levels are numbered from 1.
    state.grid = new LevelGrid(g_currentLevel + 1);
    g_renderer = new Renderer();
    g_fbxLoader = new FbxLoader();
    glfwSetWindowTitle("Loading..... ");
    g_level1Model = new SceneModel(g_fbxLoader->importFile("level1.fbx"));
    g_level2Model = new SceneModel(g_fbxLoader->importFile("level2.fbx"));
    g_endcubeModel = new SceneModel(g_fbxLoader->importFile("endcube.fbx"));
    registerLevel("level1", g_level1Model);
    activateLevel("level1");
    g_lastTime = 0.0;
    // Makes the first frame start the level intro.
    g_levelStarted = true;
    g_introActive = false;
    state.introStart = 0;
    // Centres the mouse so the first mouse-look delta starts from the centre.
    glfwSetMousePos(g_screenCentreX, g_screenCentreY);
    state.rateWindowStart = glfwGetTime();
}

void beginFrame(MainState& state)
{
    const double t = glfwGetTime();
    // g_lastTime starts at 0, so the first delta is the whole timer value so far.
    g_frameDelta = t - g_lastTime;
    g_lastTime = t;
    if (g_levelStarted) {
        // Truncated to a whole second: a start at 3.7 s stores 3, so the 2000 ms intro ends after
        // timer 5.0, about 1.3 s later.
        state.introStart = static_cast<int>(t);
        g_levelStarted = false;
        g_introActive = true;
    }
    const double now = glfwGetTime();
    // The first frame has count 0 and shows rate 0; after that, e.g. 120 frames in 1.02 s show
    // about 117.6.
    if (now - state.rateWindowStart > 1.0 || g_frameCount == 0) {
        const double rate = g_frameCount / (now - state.rateWindowStart);
        std::ostringstream title;
        title << "fps: " << rate;
        glfwSetWindowTitle(title.str().c_str());
        state.rateWindowStart = now;
        g_frameCount = 0;
    }
    g_frameCount += 1;
}

IntroStep advanceIntro(MainState& state)
{
    // The end scene has no intro and is checked first.
    if (g_currentLevel == 2) return IntroStep::EndScene;
    if (!g_introActive) return IntroStep::Playing;
    const double e = (glfwGetTime() - state.introStart) * 1000.0;
    if (e <= 2000.0) return IntroStep::Running;
    g_introActive = false;
    return IntroStep::Ends;
}

void animateFrame(MainState& state)
{
    // Truncated to whole milliseconds: 0.0166 s gives 16.
    const int ms = static_cast<int>(g_frameDelta * 1000.0);
    switch (advanceIntro(state)) {
    case IntroStep::EndScene:
        g_renderer->updateModels(ms, g_levelObjectIds[2], false);
        break;
    case IntroStep::Playing:
        g_renderer->updateModels(ms, g_levelObjectIds[g_currentLevel], false);
        break;
    case IntroStep::Running:
        // During the intro the blocks play the scene's own animation too.
        g_renderer->updateModels(ms, g_levelObjectIds[g_currentLevel], true);
        break;
    case IntroStep::Ends:
        g_renderer->updateModels(ms, g_levelObjectIds[g_currentLevel], false);
        // Snaps the blocks back onto their grid cells once the intro animation stops.
        placeLevelObjects(*state.grid);
        break;
    }
}

void runFrame(MainState& state)
{
    beginFrame(state);
    animateFrame(state);
    g_renderer->renderFrame();
    // Input comes after rendering, so its effects show on the next frame.
    handleInput(*state.grid, *state.box, static_cast<float>(g_frameDelta));
    glfwSwapBuffers();
}

bool gameShouldEnd()
{
    if (glfwGetKey(GLFW_KEY_ESC) == GLFW_PRESS) return true;
    return glfwGetWindowParam(GLFW_OPENED) == 0;
}

void gameMain()
{
    MainState state;
    startGame(state);
    do {
        // A do-while, so at least one frame runs before the end test.
        runFrame(state);
    } while (!gameShouldEnd());
    glfwTerminate();
    std::cout << std::flush;
    std::exit(0);
}
