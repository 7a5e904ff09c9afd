// Inputs that once crashed the scene import or the image loading, replayed
// through the same paths as the fuzz targets: none may crash, and each must
// come to the outcome it has now, so that a change that lets a damaged one
// through fails here.
#include "fuzz/ImageLoad.h"
#include "fuzz/SceneImport.h"
#include "scene/TextureMemory.h"
#include "tests/GlTestContext.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The files of a folder of kept inputs, its README aside, sorted.
std::vector<fs::path> keptInputs(const std::string& dir)
{
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename() != "README") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The names a README of kept inputs describes: its lines at the margin that
// are only file names ("a.png, b.png").
std::set<std::string> namesInReadme(const std::string& dir)
{
    static const std::regex names(R"(^[A-Za-z0-9._-]+\.[A-Za-z]+(, [A-Za-z0-9._-]+\.[A-Za-z]+)*$)");
    static const std::regex name(R"([A-Za-z0-9._-]+\.[A-Za-z]+)");
    std::set<std::string> found;
    std::ifstream in(dir + "/README");
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, names))
            for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it) found.insert(it->str());
    return found;
}

}  // namespace

// A kept input renamed or gone would leave its test passing on nothing: the
// README of each folder names exactly the files in it.
TEST(KeptInputs, EachFolderHoldsTheFilesItsReadmeNames)
{
    for (const std::string dir : {GAME_REGRESSIONS_DIR, GAME_IMAGE_REGRESSIONS_DIR}) {
        SCOPED_TRACE(dir);
        std::set<std::string> files;
        for (const fs::path& input : keptInputs(dir)) files.insert(input.filename().string());
        const std::set<std::string> described = namesInReadme(dir);
        ASSERT_FALSE(described.empty()) << "no names read from the README";
        for (const std::string& name : described) EXPECT_TRUE(files.count(name)) << name << " is missing";
        for (const std::string& file : files) EXPECT_TRUE(described.count(file)) << file << " is not in the README";
    }
}

// Each kept scene file is damaged, and refused.
TEST(SceneImportRegressions, EveryKeptInputIsRefused)
{
    ASSERT_TRUE(GlTestContext::ensure());
    const std::vector<fs::path> inputs = keptInputs(GAME_REGRESSIONS_DIR);
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const sceneimport::Outcome outcome = sceneimport::importFile(input.string());
        std::cout << input.filename().string() << ": " << (outcome.imported ? "imported, " : "refused, ")
                  << outcome.meshes << " meshes" << std::endl;
        EXPECT_FALSE(outcome.imported) << "imported, with " << outcome.meshes << " meshes";
    }
}

// Each kept image is refused, but for the pictures that are fine and broke
// only what came after the loading.
TEST(ImageLoadRegressions, EveryKeptInputIsRefusedButTheSoundPictures)
{
    const std::set<std::string> sound = {"glu-mipmaps-read-past-16x252.tga"};
    ASSERT_TRUE(GlTestContext::ensure());
    const std::vector<fs::path> inputs = keptInputs(GAME_IMAGE_REGRESSIONS_DIR);
    ASSERT_FALSE(inputs.empty());
    // A sound picture gone would leave nothing here that loads.
    for (const std::string& name : sound)
        EXPECT_TRUE(fs::is_regular_file(std::string(GAME_IMAGE_REGRESSIONS_DIR) + "/" + name)) << name << " is missing";
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const bool loads = sound.count(input.filename().string()) > 0;
        const bool loaded = imageload::loadAndUploadFile(input.string());
        std::cout << input.filename().string() << ": " << (loaded ? "loaded" : "refused") << std::endl;
        EXPECT_EQ(loaded, loads) << "from the file";
        // As bytes with the fuzz target's name for them, too.
        std::ifstream in(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        EXPECT_EQ(imageload::loadAndUpload(data, bytes.size(), imageload::nameForBytes(data, bytes.size())), loads)
            << "from memory";
    }
}

// Kept inputs on which DevIL made a picture, or a buffer, far larger than the
// header check counted: each is refused before DevIL decodes it. A missing
// one would be refused as well, so each must be there.
TEST(ImageLoadRegressions, InputsDecodingToMoreThanTheirHeadersSayAreRefused)
{
    ASSERT_TRUE(GlTestContext::ensure());
    for (const char* name : {"gif-3x3-image-on-an-8272x11580-screen.gif", "gif-8-images-of-3x3-on-a-4096x4096-screen.gif",
                             "pcx-255-planes-of-4096x4096.pcx", "dds-compressed-data-sized-by-its-pitch.dds"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(GAME_IMAGE_REGRESSIONS_DIR) + "/" + name;
        ASSERT_TRUE(fs::is_regular_file(path)) << "missing";
        EXPECT_FALSE(imageload::loadAndUploadFile(path));
    }
}

// A fuzz run imports thousands of files in one process: each import gives
// back what it took of the texture budget, so every one keeps its textures
// (a 1024 x 1024 picture and its texture object take 13 MB; without the
// give-back the 23rd import finds the budget full).
TEST(SceneImportRegressions, EveryImportInOneProcessKeepsItsTextures)
{
    ASSERT_TRUE(GlTestContext::ensure());
    const std::string picture = scratchDir() + "/picture.bmp";
    auto paint = [&](int i) {
        writeBmp(picture, 1024, 1024, [i](int x, int y) { return glm::ivec3(x & 255, y & 255, i); });
    };
    fbxw::Scene scene;
    const int material = scene.addMaterial(fbxw::Material::lambert("M", {0, 0, 0}, {1, 1, 1}, picture));
    scene.addNode("B", -1, scene.addMesh(fbxw::makeBox("G", {0, 0, 0}, {1, 1, 1})), material);
    const std::string path = writeScratchScene(scene, "textured");
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        // A new picture each time, as each fuzz input brings its own.
        paint(i);
        const sceneimport::Outcome outcome = sceneimport::importFile(path);
        ASSERT_TRUE(outcome.imported);
        EXPECT_EQ(outcome.meshes, 1);
        ASSERT_EQ(outcome.texturedMeshes, 1);
    }
    EXPECT_EQ(g_levelTextureMemory.left(), kLevelTextureBudget);
}
