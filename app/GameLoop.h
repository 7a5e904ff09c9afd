// Start-up, the frame loop and shutdown.
#pragma once

#include <GL/glew.h>

class Camera;
class Renderer;
class FbxLoader;
class SceneModel;
class LevelGrid;
struct PlayerBox;

extern int g_windowWidth, g_windowHeight;
extern int g_screenCentreX, g_screenCentreY;
extern double g_lastTime;
extern double g_frameDelta;
extern int g_frameCount;
extern bool g_levelStarted;
extern bool g_introActive;
extern Camera* g_camera;
extern Renderer* g_renderer;
extern FbxLoader* g_fbxLoader;
extern SceneModel* g_level1Model;
extern SceneModel* g_level2Model;
extern SceneModel* g_endcubeModel;

// Display switches, taken over by the renderer at the start of every frame.
extern GLenum g_drawMode;
extern bool g_useVertexArrays;
extern bool g_frustumCulling;

// What main keeps for the whole run.
struct MainState {
    LevelGrid* grid = nullptr;
    PlayerBox* box = nullptr;
    int introStart = 0;          // whole timer second in which the level's first frame began
    double rateWindowStart = 0;  // timer value of the last frame-rate title
};

void initWindow();
void listVideoModes();
void printGLInfo();

// Start-up up to the first frame; ends the process on the failures it reports.
void startGame(MainState& state);
// Frame steps: timing, intro start, frame-rate title and frame count.
void beginFrame(MainState& state);
// Which animation update a frame makes; the intro ends (and is cleared) on the
// first frame more than 2000 ms after the whole second in which it began.
enum class IntroStep { EndScene, Playing, Running, Ends };
IntroStep advanceIntro(MainState& state);
// Frame step: animation and the level intro (placement at its end).
void animateFrame(MainState& state);
// One whole frame, buffer swap included.
void runFrame(MainState& state);
// Escape down, or the window closed.
bool gameShouldEnd();
// The whole game: start-up, the loop, shutdown. Ends the process.
[[noreturn]] void gameMain();
