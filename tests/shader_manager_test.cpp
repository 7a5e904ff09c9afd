/*
 * Tests ShaderManager against a real GL 3.3 core context: each fixture test copies the game's
 * Shader directory into a fresh temporary directory and makes that the working directory, so the
 * manager's relative paths open the copy, which a test may break on purpose. Construction builds
 * eight programs in a fixed order and reports each file it loads on standard output, which
 * CoutCapture redirects so the exact text can be compared. Read failures end the process with exit
 * code 1, so those cases run as threadsafe death tests whose child sends standard output to
 * standard error for matching.
 */
#include "platform/glfw27.h"
#include "render/ShaderManager.h"
#include "ScratchFiles.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One GL 3.3 core context for the whole process, made through the window layer.
void ensureContext()
{
    // The static lambda runs once per process, and a failed start-up leaves ready false for every
    // later call instead of being retried.
    static const bool ready = [] {
        using namespace glfw27;
        if (!glfwInit()) return false;
        glfwOpenWindowHint(GLFW_OPENGL_VERSION_MAJOR, 3);
        glfwOpenWindowHint(GLFW_OPENGL_VERSION_MINOR, 3);
        glfwOpenWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        // Opens a 64 x 64 window with a 24-bit depth buffer and an 8-bit stencil buffer, making
        // its context current before GLEW is initialised.
        if (!glfwOpenWindow(64, 64, 0, 0, 0, 0, 24, 8, GLFW_WINDOW)) return false;
        // Core profiles need this so that GLEW loads entry points it would not find through the
        // extension string.
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) return false;
        glGetError();  // GLEW's start-up leaves an error behind in core contexts
        return true;
    }();
    ASSERT_TRUE(ready) << "no GL 3.3 core context";
}

// Redirects std::cout's buffer into a string stream for the object's lifetime and puts the old
// buffer back on destruction; output written through printf is not captured.
class CoutCapture {
public:
    // Members are initialised in declaration order, so out_ exists before its buffer is handed to
    // std::cout and old_ receives the previous buffer.
    CoutCapture() : old_(std::cout.rdbuf(out_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
    std::streambuf* old_;
};

// Vertex file, fragment file of every program, in build order.
const char* const kBuildOrder[8][2] = {
    {"Shader/vertexShader.vert", "Shader/fragmentShader.frag"},
    {"Shader/vertexShader.vert", "Shader/phongShader.frag"},
    {"Shader/vertexShader.vert", "Shader/lambertShader.frag"},
    {"Shader/vertexPik.vert", "Shader/pickColor.frag"},
    {"Shader/vertexShadowMap.vert", "Shader/fragShadowMap.frag"},
    {"Shader/simpleShaderMap.vert", "Shader/simpleShaderMapFrag.frag"},
    {"Shader/LensFlare.vert", "Shader/LensFlare.frag"},
    {"Shader/text.vert", "Shader/text.frag"},
};

// Builds the expected "Loaded:" lines, vertex file then fragment file for each row; skipRow leaves
// out one row's pair, and -1 leaves out none, so loadedLines(3) has no vertexPik.vert or
// pickColor.frag line.
std::string loadedLines(int skipRow = -1)
{
    std::string lines;
    for (int row = 0; row < 8; ++row) {
        if (row == skipRow) continue;
        lines += std::string("Loaded: ") + kBuildOrder[row][0] + "\n";
        lines += std::string("Loaded: ") + kBuildOrder[row][1] + "\n";
    }
    return lines;
}

// Runs each test in a scratch directory holding a copy of the game's Shader/,
// which the test may change; the real sources are never touched.
class ShaderManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ensureContext();
        oldDir_ = fs::current_path();
        // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the name of the
        // directory it made.
        char pattern[] = "/tmp/shader_manager_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        // The copy is made before changing directory, so the manager's relative "Shader/..." paths
        // resolve to the copy.
        fs::copy(fs::path(GAME_SOURCE_DIR) / "Shader", dir_ / "Shader", fs::copy_options::recursive);
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        // The old directory is restored before the scratch one is removed, and removal errors are
        // ignored so a failed clean-up never fails the test.
        fs::current_path(oldDir_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    void writeFile(const std::string& name, const std::string& text)
    {
        // Names are relative to the scratch directory, and truncation replaces any earlier content
        // with the given text.
        std::ofstream(dir_ / name, std::ios::trunc) << text;
    }

    fs::path oldDir_, dir_;
};

TEST_F(ShaderManagerTest, BuildsEveryProgramInTableOrder)
{
    CoutCapture out;
    ShaderManager manager;
    // The comparison is exact: sixteen "Loaded:" lines in table order, then the summary line.
    EXPECT_EQ(loadedLines() + "Loaded all shaders\n", out.text());

    const ShaderKind kinds[8] = {ShaderKind::Default,      ShaderKind::Phong,
                                 ShaderKind::Lambert,      ShaderKind::PickColor,
                                 ShaderKind::ShadowMapped, ShaderKind::ShadowDepth,
                                 ShaderKind::LensFlare,    ShaderKind::Text};
    // One entry for each of the eight kinds; lookups of unknown kinds would add more
    // (GetProgramHandsOutCopies).
    ASSERT_EQ(8u, manager.programs.size());
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(kBuildOrder[row][1]);
        const ShaderProgram p = manager.getProgram(kinds[row]);
        EXPECT_NE(0u, p.program);
        GLint linked = GL_FALSE;
        glGetProgramiv(p.program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(GL_TRUE, linked);
        EXPECT_EQ(kBuildOrder[row][0], p.vertexFile);
        EXPECT_EQ(kBuildOrder[row][1], p.fragmentFile);
        // "NONE" is the geometry file name stored when no geometry stage is used.
        EXPECT_EQ("NONE", p.geometryFile);
        EXPECT_TRUE(p.geometrySource.empty());
        EXPECT_FALSE(p.fragmentSource.empty());
    }
    // The last program built is the text one.
    EXPECT_EQ(manager.getProgram(ShaderKind::Text).program, manager.lastProgram);
    // The three kinds sharing a vertex source compile it into objects of their own.
    const GLuint a = manager.getProgram(ShaderKind::Default).vertexShader;
    // Default, Phong and Lambert all use vertexShader.vert, and each must hold its own shader
    // object.
    const GLuint b = manager.getProgram(ShaderKind::Phong).vertexShader;
    const GLuint c = manager.getProgram(ShaderKind::Lambert).vertexShader;
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
}

TEST_F(ShaderManagerTest, EmptyFragmentSourceLeavesItsKindUnbuilt)
{
    // An empty fragment file leaves out both "Loaded:" lines of row 3, prints no error and leaves
    // that kind's program at 0.
    writeFile("Shader/pickColor.frag", "");
    CoutCapture out;
    ShaderManager manager;
    EXPECT_EQ(loadedLines(3) + "Loaded all shaders\n", out.text());
    const ShaderProgram pick = manager.getProgram(ShaderKind::PickColor);
    EXPECT_EQ(0u, pick.program);
    EXPECT_TRUE(pick.fragmentSource.empty());
    // ShadowMapped comes after PickColor in the table, so its program shows the build carried on
    // past the empty row.
    EXPECT_NE(0u, manager.getProgram(ShaderKind::ShadowMapped).program);
}

TEST_F(ShaderManagerTest, FragmentSyntaxErrorIsReportedAndTheBuildGoesOn)
{
    // The missing semicolon after vec4(1.0) makes the fragment compile fail.
    writeFile("Shader/phongShader.frag",
              "#version 330 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0) }\n");
    CoutCapture out;
    ShaderManager manager;
    const std::string text = out.text();

    const std::string before = "Loaded: Shader/vertexShader.vert\nLoaded: Shader/fragmentShader.frag\n"
                               "Loaded: Shader/vertexShader.vert\n"
                               "Was not able to compile fragshader: ";
    // Position 0 means the output starts with this text: all of row 0, then row 1's vertex line,
    // then the compile message, with no "Loaded:" line for the failing fragment file.
    ASSERT_EQ(0u, text.find(before)) << text;
    // The search starts after the prefix, so the linker message found is the one that follows the
    // compile log.
    const std::size_t linker = text.find("\nLinker failure: ", before.size());
    ASSERT_NE(std::string::npos, linker) << text;
    // The compile log sits between the two messages.
    EXPECT_GT(linker, before.size());
    const std::string rest = "Loaded: Shader/vertexShader.vert\nLoaded: Shader/lambertShader.frag\n";
    const std::size_t next = text.find(rest, linker);
    ASSERT_NE(std::string::npos, next) << text;
    // After the failure the output continues exactly like a clean build from the Lambert row on.
    EXPECT_EQ(text.substr(next), loadedLines().substr(loadedLines().find(rest)) + "Loaded all shaders\n");

    const ShaderProgram phong = manager.getProgram(ShaderKind::Phong);
    // The program object is kept even though linking failed, so its name is nonzero while
    // GL_LINK_STATUS is false.
    EXPECT_NE(0u, phong.program);
    GLint linked = GL_TRUE;
    glGetProgramiv(phong.program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(GL_FALSE, linked);
}

TEST_F(ShaderManagerTest, MissingSourceEndsTheProcess)
{
    // In threadsafe style the child runs the whole test again, SetUp included, so it has a scratch
    // directory of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // text.vert belongs to the last row, so every earlier file loads and the last "Loaded:" line
    // before the exit is LensFlare.frag.
    fs::remove(dir_ / "Shader/text.vert");
    EXPECT_EXIT(
        {
            // The child ends inside the manager: let it clear its own scratch copy.
            static fs::path childDir;
            childDir = dir_;
            std::atexit([] {
                // The path is held in a static because atexit takes only a function without
                // captures; exit(1) in the child runs this and removes the child's copy, while
                // TearDown removes the parent's.
                std::error_code ignored;
                fs::remove_all(childDir, ignored);
            });
            // Death tests match what the child writes to stderr.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            ShaderManager manager;
        },
        testing::ExitedWithCode(1), "Loaded: Shader/LensFlare.frag\nCan not find shaderfile ! $");
}

// A source that is no regular file, or is larger than the limit, cannot be
// read: the message and exit code of a missing one, without waiting on a pipe
// or reading an endless device.
TEST(ReadShaderFile, NoRegularFileOrTooLargeEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The scratch directory of whichever process runs the body: each death-test
    // child runs it again and, ending through exit(), removes its own copy.
    const fs::path dir = scratchDir();
    // The unreadable cases are a directory, a FIFO that no one writes to, a symlink to the endless
    // /dev/zero, and a file one byte over the limit.
    fs::create_directory(dir / "folder.frag");
    ASSERT_EQ(0, mkfifo((dir / "pipe.vert").c_str(), 0600));
    fs::create_symlink("/dev/zero", dir / "endless.vert");
    std::ofstream(dir / "large.frag") << std::string(kShaderSourceLimit + 1, '/');
    // A file of exactly the limit must still be read in full (checked after the loop).
    std::ofstream(dir / "limit.frag") << std::string(kShaderSourceLimit, '/');

    for (const char* name : {"folder.frag", "pipe.vert", "endless.vert", "large.frag"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        // Each name gets a death test of its own, and all of them expect the same message and exit
        // code.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);  // death tests match the child's stderr
                readShaderFile(path);
            },
            testing::ExitedWithCode(1), "\nCan not find shaderfile ! $");
    }
    // Boundary case: kShaderSourceLimit bytes are accepted, one more byte ends the process.
    EXPECT_EQ(kShaderSourceLimit, readShaderFile((dir / "limit.frag").string()).size());
}

TEST_F(ShaderManagerTest, OnlyUpperCaseNONEMeansAnAbsentStage)
{
    // The manager's own start-up output is swallowed here, so the later capture holds only what
    // the two createProgram calls print.
    CoutCapture quiet;
    ShaderManager manager;
    std::ifstream pick(dir_ / "Shader/pickColor.frag");
    // Copies pickColor.frag into a file literally named "none", so the lower-case name has a real
    // fragment source to load.
    writeFile("none", std::string(std::istreambuf_iterator<char>(pick), {}));

    CoutCapture out;
    const ShaderProgram lower =
        manager.createProgram("Shader/vertexPik.vert", "none", "NONE", ShaderKind::PickColor);
    EXPECT_NE(0u, lower.fragmentShader);
    EXPECT_EQ(0u, lower.geometryShader);
    EXPECT_NE(-1, lower.incolorLoc);

    const ShaderProgram vertexOnly =
        manager.createProgram("Shader/simpleShaderMap.vert", "NONE", "NONE", ShaderKind::ShadowDepth);
    EXPECT_EQ(0u, vertexOnly.fragmentShader);
    EXPECT_TRUE(vertexOnly.fragmentSource.empty());
    EXPECT_NE(0u, vertexOnly.program);
    EXPECT_EQ(vertexOnly.program, manager.lastProgram);

    // Files named "NONE" are never reported as loaded, while "none" is.
    EXPECT_EQ("Loaded: Shader/vertexPik.vert\nLoaded: none\nLoaded: Shader/simpleShaderMap.vert\n",
              out.text());
}

TEST_F(ShaderManagerTest, GetProgramHandsOutCopies)
{
    CoutCapture quiet;
    ShaderManager manager;

    // 42 is outside the kinds the manager builds.
    const ShaderKind unknown = static_cast<ShaderKind>(42);
    const ShaderProgram empty = manager.getProgram(unknown);
    EXPECT_EQ(0u, empty.program);
    EXPECT_TRUE(empty.vertexFile.empty());
    // Looking up an unknown kind returns an empty program and also inserts an entry for it, so the
    // map grows from 8 to 9.
    EXPECT_EQ(9u, manager.programs.size());
    EXPECT_EQ(1u, manager.programs.count(unknown));

    GLuint program = 0;
    {
        // Two copies of the same kind carry the same GL program name and the same uniform
        // locations.
        const ShaderProgram first = manager.getProgram(ShaderKind::Phong);
        const ShaderProgram second = manager.getProgram(ShaderKind::Phong);
        EXPECT_EQ(first.program, second.program);
        EXPECT_EQ(first.mvMatrixLoc, second.mvMatrixLoc);
        EXPECT_EQ(first.specColorLoc, second.specColorLoc);
        program = first.program;
    }
    // Dropping the copies leaves the GL program alone.
    EXPECT_EQ(GL_TRUE, glIsProgram(program));
    // The copies went out of scope, but the program still exists and the manager still hands out
    // the same name.
    EXPECT_EQ(program, manager.getProgram(ShaderKind::Phong).program);
}

} // namespace
