// The frame loop's timing, driven by a scripted timer.
#include "app/GameLoop.h"
#include "app/Levels.h"
#include "platform/glfw27.h"

#include <gtest/gtest.h>

namespace {

using glfw27::ScriptedFrame;
using glfw27::ScriptedInput;

// Each frame reads the timer for the frame time, for the title and for the intro.
ScriptedFrame frameAt(double t)
{
    // All three reads return the same time, so the frame delta, the title's rate and the intro
    // clock agree within one frame.
    ScriptedFrame f;
    f.times = {t, t, t};
    return f;
}

class FrameLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        // beginFrame and advanceIntro read and write these globals, so each test resets them;
        // otherwise a previous test's frame count or intro flag would carry over.
        initLevels();
        g_lastTime = 0.0;
        g_frameCount = 0;
        g_levelStarted = false;
        g_introActive = false;
    }
    // Each test's ScriptedInput is a local that is gone by now, so the pointer to it is cleared.
    void TearDown() override { glfw27::setInputSource(nullptr); }

    // Runs the timing and intro steps of one scripted frame.
    void step(ScriptedInput& input)
    {
        beginFrame(state);
        lastStep = advanceIntro(state);
        // frameEnded moves the script on, so each step uses exactly one ScriptedFrame.
        input.frameEnded();
    }

    MainState state;
    IntroStep lastStep = IntroStep::Playing;
};

TEST_F(FrameLoopTest, FirstFrameSetsTitleWithRateZero)
{
    ScriptedInput input({frameAt(0.75)});
    glfw27::setInputSource(&input);
    state.rateWindowStart = 0.7;
    step(input);
    EXPECT_EQ("fps: 0", glfw27::currentWindowTitle());
    EXPECT_EQ(1, g_frameCount);
    // g_lastTime was reset to 0, so the delta is 0.75 - 0.
    EXPECT_DOUBLE_EQ(0.75, g_frameDelta);
}

TEST_F(FrameLoopTest, TitleShowsRateOverMoreThanOneSecond)
{
    std::vector<ScriptedFrame> frames;
    frames.push_back(frameAt(2.0));  // sets the title and opens the window of the rate
    for (int i = 1; i < 60; ++i) frames.push_back(frameAt(2.0 + i / 60.0));
    frames.push_back(frameAt(3.0005));
    ScriptedInput input(frames);
    glfw27::setInputSource(&input);
    // The frame at 2.0 opens the rate window there; the last frame at 3.0005 is 1.0005 s later.
    state.rateWindowStart = 1.9;

    step(input);
    ASSERT_EQ("fps: 0", glfw27::currentWindowTitle());
    for (int i = 1; i < 60; ++i) step(input);
    // Exactly 1.0 s later is not "more than one second".
    EXPECT_EQ("fps: 0", glfw27::currentWindowTitle());
    EXPECT_EQ(60, g_frameCount);
    step(input);
    // 60 frames over 1.0005 s gives 59.97, and counting restarts with this frame as the first.
    EXPECT_EQ("fps: 59.97", glfw27::currentWindowTitle());
    EXPECT_EQ(1, g_frameCount);
}

TEST_F(FrameLoopTest, IntroStartsAtWholeSecondAndEndsAfterTwoSeconds)
{
    const double times[] = {3.7, 4.2, 4.999, 5.0, 5.001, 5.5};
    std::vector<ScriptedFrame> frames;
    for (double t : times) frames.push_back(frameAt(t));
    ScriptedInput input(frames);
    glfw27::setInputSource(&input);
    g_levelStarted = true;

    step(input);
    // The intro starts at the whole second below 3.7.
    EXPECT_EQ(3, state.introStart);
    EXPECT_FALSE(g_levelStarted);
    EXPECT_TRUE(g_introActive);
    step(input);  // 4.2
    step(input);  // 4.999
    // 5.0 - 3 = 2.0 s, which is not yet past the end.
    step(input);  // 5.0 is exactly 2000 ms: still running
    EXPECT_TRUE(g_introActive);
    EXPECT_EQ(IntroStep::Running, lastStep);
    step(input);  // 5.001: this frame updates without the intro flag, then places
    EXPECT_FALSE(g_introActive);
    EXPECT_EQ(IntroStep::Ends, lastStep);
    // The frame after Ends is back to ordinary play.
    step(input);
    EXPECT_FALSE(g_introActive);
    EXPECT_EQ(IntroStep::Playing, lastStep);
}

TEST_F(FrameLoopTest, EndSceneIntroNeverEnds)
{
    std::vector<ScriptedFrame> frames;
    for (double t : {10.2, 13.0, 20.0}) frames.push_back(frameAt(t));
    ScriptedInput input(frames);
    glfw27::setInputSource(&input);
    // SetUp does not reset the level, so it is set here and put back to 0 at the end.
    g_currentLevel = 2;
    g_levelStarted = true;
    // Even at 20.0, well past two seconds after the start, this level reports EndScene on every
    // frame.
    for (int i = 0; i < 3; ++i) {
        step(input);
        EXPECT_EQ(IntroStep::EndScene, lastStep);
    }
    EXPECT_TRUE(g_introActive);
    g_currentLevel = 0;
}

TEST(ScriptedInputTest, RunsOutIntoEscape)
{
    ScriptedFrame f;
    f.keys = {'W'};
    ScriptedInput input({f});
    glfw27::setInputSource(&input);
    EXPECT_EQ(glfw27::GLFW_PRESS, glfw27::glfwGetKey('W'));
    EXPECT_EQ(glfw27::GLFW_RELEASE, glfw27::glfwGetKey(glfw27::GLFW_KEY_ESC));
    // Once the only scripted frame has ended, no key from it stays down and Escape reads as
    // pressed.
    input.frameEnded();
    EXPECT_EQ(glfw27::GLFW_RELEASE, glfw27::glfwGetKey('W'));
    EXPECT_EQ(glfw27::GLFW_PRESS, glfw27::glfwGetKey(glfw27::GLFW_KEY_ESC));
    glfw27::setInputSource(nullptr);
}

TEST(ScriptedInputTest, GameMovedMouseStaysUntilFrameMovesIt)
{
    ScriptedFrame a;
    a.moveMouse = true;
    a.mouseX = 100;
    a.mouseY = 50;
    ScriptedFrame b;  // keeps the mouse where the game put it
    ScriptedFrame c = a;
    c.mouseX = 7;
    ScriptedInput input({a, b, c});
    glfw27::setInputSource(&input);
    int x = 0, y = 0;
    glfw27::glfwGetMousePos(&x, &y);
    EXPECT_EQ(100, x);
    // A position set by the game overrides the script until a frame with moveMouse set moves the
    // mouse again.
    glfw27::glfwSetMousePos(640, 512);
    input.frameEnded();
    glfw27::glfwGetMousePos(&x, &y);
    EXPECT_EQ(640, x);
    EXPECT_EQ(512, y);
    // Frame c moves the mouse to x 7 and keeps y 50, copied from frame a.
    input.frameEnded();
    glfw27::glfwGetMousePos(&x, &y);
    EXPECT_EQ(7, x);
    EXPECT_EQ(50, y);
    glfw27::setInputSource(nullptr);
}

} // namespace
