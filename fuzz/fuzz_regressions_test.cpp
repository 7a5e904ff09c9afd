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
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Each kept scene file is damaged, and refused.
TEST(SceneImportRegressions, EveryKeptInputIsRefused)
{
    ASSERT_TRUE(GlTestContext::ensure());
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(GAME_REGRESSIONS_DIR))
        if (entry.is_regular_file() && entry.path().filename() != "README") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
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
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(GAME_IMAGE_REGRESSIONS_DIR))
        if (entry.is_regular_file() && entry.path().filename() != "README") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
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
// header check counted: each is refused before DevIL decodes it.
TEST(ImageLoadRegressions, InputsDecodingToMoreThanTheirHeadersSayAreRefused)
{
    ASSERT_TRUE(GlTestContext::ensure());
    for (const char* name : {"gif-3x3-image-on-an-8272x11580-screen.gif", "pcx-255-planes-of-4096x4096.pcx",
                             "dds-compressed-data-sized-by-its-pitch.dds"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(imageload::loadAndUploadFile(std::string(GAME_IMAGE_REGRESSIONS_DIR) + "/" + name));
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
