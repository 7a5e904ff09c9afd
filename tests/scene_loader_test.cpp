// The loader's import failures, which end start-up, and the level registry
// that fills the renderer's active models.
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "render/Renderer.h"
#include "scene/FbxLoader.h"
#include "scene/SceneModel.h"
#include "tests/GlTestContext.h"
#include "tests/ScratchFiles.h"
#include "tools/FbxAsciiWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fixed names, so that the death-test child (a fresh run of this program)
// writes where the parent looks.
std::string scratchPath(const std::string& name)
{
    return ::testing::TempDir() + "scene_loader_test_" + std::to_string(getuid()) + "_" + name;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) out.push_back(line);
    return out;
}

// Runs in the death-test child: standard output into a file, then start-up's
// loader on the file. Anything after the import shows the process went on.
void importWithOutputTo(const std::string& levelFile, const std::string& outputFile)
{
    std::cout << std::flush;
    std::fflush(stdout);
    const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) std::_Exit(3);
    g_fbxLoader = new FbxLoader();
    g_fbxLoader->importFile(levelFile);
    std::cout << "import went on" << std::endl;
    std::exit(0);
}

struct BrokenLevel {
    const char* name;
    bool exists;
    // The file's content from a whole level file's text.
    std::string (*content)(const std::string& whole);
    const char* failedCall;
    const char* said;  // of the file, after "The file <path>"
};

const BrokenLevel kBrokenLevels[] = {
    {"missing", false, nullptr, "KFbxImporter::Initialize() failed.", nullptr},
    {"empty", true, [](const std::string&) { return std::string(); }, "KFbxImporter::Import() failed.", " is empty"},
    {"garbage", true, [](const std::string&) { return std::string("not a scene\n{{{\n"); },
     "KFbxImporter::Import() failed.", " is cut short"},
    {"truncated", true,
     [](const std::string& whole) {
         const size_t objects = whole.find("Objects:");
         return whole.substr(0, objects + (whole.size() - objects) / 2);
     },
     "KFbxImporter::Import() failed.", " is damaged"},
};

// Each case is a test of its own: the death-test child runs the test body
// again, so one body holds one failing import.
class LoaderFailure : public ::testing::TestWithParam<BrokenLevel> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(LoaderFailure, EndsStartUpWithItsThreeLinesAndExitCodeOne)
{
    const BrokenLevel& c = GetParam();
    const std::string level = scratchPath(std::string(c.name) + ".fbx");
    const std::string output = scratchPath(std::string(c.name) + ".out");
    std::remove(level.c_str());
    if (c.exists) {
        fbxw::Scene scene;
        const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0, 0, 0}, {1, 1, 1}));
        scene.addNode("Box", -1, scene.addMesh(fbxw::makeBox("BoxGeo", {0, 0, 0}, {1, 1, 1})), material);
        std::string error;
        ASSERT_TRUE(fbxw::writeFbxAscii(scene, level, &error)) << error;
        const std::string whole = readText(level);
        ASSERT_NE(whole.find("Objects:"), std::string::npos);
        std::ofstream(level, std::ios::binary | std::ios::trunc) << c.content(whole);
    }

    EXPECT_EXIT(importWithOutputTo(level, output), ::testing::ExitedWithCode(1), "");

    const std::vector<std::string> printed = lines(readText(output));
    ASSERT_EQ(printed.size(), 3u) << readText(output);
    EXPECT_EQ(printed[0], "Unable to import the FBX file!");
    EXPECT_EQ(printed[1], c.failedCall);
    // The game reads three level files: the line names the one it stopped at.
    if (!c.exists)
        EXPECT_EQ(printed[2], "Error: File " + level + " cannot be opened (No such file or directory)");
    else
        EXPECT_EQ(printed[2], "Error: The file " + level + c.said);
}

INSTANTIATE_TEST_SUITE_P(Levels, LoaderFailure, ::testing::ValuesIn(kBrokenLevels),
                         [](const ::testing::TestParamInfo<BrokenLevel>& info) {
                             return std::string(info.param.name);
                         });

// Start-up as main does it, once per process: the GL context, the renderer,
// then the loader, which takes the renderer over.
bool startUp()
{
    static const bool done = [] {
        if (!GlTestContext::ensure()) return false;
        g_windowWidth = 640;
        g_windowHeight = 480;
        g_camera = new Camera();
        testing::internal::CaptureStdout();  // the renderer's start-up report
        g_renderer = new Renderer();
        testing::internal::GetCapturedStdout();
        g_fbxLoader = new FbxLoader();
        return true;
    }();
    return done;
}

TEST(Loader, SetsUpTheKitAndImportsTheSameFileTwiceIntoTwoScenes)
{
    ASSERT_TRUE(startUp());
    EXPECT_EQ(g_fbxLoader->renderer, g_renderer);
    ASSERT_NE(g_fbxManager, nullptr);
    ASSERT_NE(g_fbxManager->GetIOSettings(), nullptr);
    EXPECT_TRUE(g_fbxManager->GetIOSettings()->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Animation", false));

    fbxw::Scene scene;
    const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0, 0, 0}, {1, 1, 1}));
    scene.addNode("Box", -1, scene.addMesh(fbxw::makeBox("BoxGeo", {0, 0, 0}, {1, 1, 1})), material);
    const std::string path = scratchPath("twice.fbx");
    std::string error;
    ASSERT_TRUE(fbxw::writeFbxAscii(scene, path, &error)) << error;

    KFbxScene* first = g_fbxLoader->importFile(path);
    KFbxScene* second = g_fbxLoader->importFile(path);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetRootNode()->GetChild(0), second->GetRootNode()->GetChild(0));
    EXPECT_EQ(second->GetRootNode()->GetChildCount(), 1);
}

class LevelRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startUp());
        g_fbxLoader->levels.clear();
        g_renderer->activeModels.clear();
    }

    // Models live as long as the process, as the game's do.
    static SceneModel* model()
    {
        static KFbxScene* empty = new KFbxScene("");
        static auto& kept = *new std::vector<SceneModel*>;
        kept.push_back(new SceneModel(empty));
        return kept.back();
    }

    static SceneModel* active(const std::string& name)
    {
        auto found = g_renderer->activeModels.find(name);
        return found == g_renderer->activeModels.end() ? nullptr : found->second;
    }
};

TEST_F(LevelRegistry, RegisteringAgainReplacesTheModel)
{
    SceneModel* first = model();
    SceneModel* second = model();
    registerLevel("level2", first);
    registerLevel("level2", second);
    EXPECT_EQ(g_fbxLoader->levels.size(), 1u);
    EXPECT_EQ(g_fbxLoader->levels["level2"], second);
    activateLevel("level2");
    EXPECT_EQ(g_renderer->activeModels.size(), 1u);
    EXPECT_EQ(active("level2"), second);
}

TEST_F(LevelRegistry, ActivatingTwiceKeepsOneEntryWithTheCurrentModel)
{
    SceneModel* first = model();
    SceneModel* second = model();
    registerLevel("level1", first);
    activateLevel("level1");
    registerLevel("level1", second);
    activateLevel("level1");
    EXPECT_EQ(g_renderer->activeModels.size(), 1u);
    EXPECT_EQ(active("level1"), second);
}

TEST_F(LevelRegistry, DeactivatingAnInactiveNameChangesNothing)
{
    SceneModel* level1 = model();
    SceneModel* level2 = model();
    registerLevel("level1", level1);
    registerLevel("level2", level2);
    activateLevel("level2");
    deactivateLevel("level1");
    deactivateLevel("endcube");
    EXPECT_EQ(g_renderer->activeModels.size(), 1u);
    EXPECT_EQ(active("level2"), level2);

    // The level change: the finished level goes, the next comes.
    activateLevel("level1");
    deactivateLevel("level1");
    EXPECT_EQ(active("level1"), nullptr);
    EXPECT_EQ(g_renderer->activeModels.count("level1"), 0u);
    EXPECT_EQ(g_fbxLoader->levels.count("level1"), 1u);
}

TEST_F(LevelRegistry, UnregisteredNameNeverBecomesActive)
{
    registerLevel("level1", model());
    activateLevel("level1");
    activateLevel("never_registered");
    registerLevel("no_model", nullptr);
    activateLevel("no_model");
    EXPECT_EQ(g_renderer->activeModels.size(), 1u);
    EXPECT_EQ(g_renderer->activeModels.count("never_registered"), 0u);
    EXPECT_EQ(g_renderer->activeModels.count("no_model"), 0u);
    for (const auto& entry : g_renderer->activeModels) EXPECT_NE(entry.second, nullptr);
}

} // namespace
