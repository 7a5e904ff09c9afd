// Scenes of boxes with a texture each, converted into scene models as a level
// is: for the tests of the texture files and the texture budget.
#pragma once

#include "scene/SceneModel.h"
#include "tests/KitImport.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// One box node B1 .. B<n> for each texture file given (none for an empty
// name), each with a material of its own.
inline std::string texturedBoxesFile(const std::string& name, const std::vector<std::string>& textures)
{
    fbxw::Scene scene;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const int material = scene.addMaterial(fbxw::Material::lambert("M" + n, {0, 0, 0}, {1, 1, 1}, textures[i]));
        scene.addNode("B" + n, -1, scene.addMesh(fbxw::makeBox("G" + n, {0, 0, 0}, {1, 1, 1})), material);
    }
    return writeScratchScene(scene, name);
}

// The file's scene model, or null when the import fails. Scene models live as
// long as the process, as the game's do.
inline SceneModel* keptSceneModel(const std::string& path)
{
    std::string error;
    KFbxScene* scene = kitImport(path, &error);
    EXPECT_NE(scene, nullptr) << error;
    if (!scene) return nullptr;
    static auto& kept = *new std::vector<SceneModel*>;
    kept.push_back(new SceneModel(scene));
    return kept.back();
}

// The files' scene models, made in turn, and in *out what making them wrote to
// standard output.
inline std::vector<SceneModel*> keptSceneModels(const std::vector<std::string>& paths, std::string* out)
{
    std::vector<SceneModel*> models;
    testing::internal::CaptureStdout();
    for (const std::string& path : paths) models.push_back(keptSceneModel(path));
    *out = testing::internal::GetCapturedStdout();
    return models;
}

// A side x side picture of a gradient, as a BMP file in the scratch directory.
inline std::string gradientBmp(const std::string& name, int side)
{
    const std::string path = scratchDir() + "/" + name;
    writeBmp(path, side, side, [](int x, int y) { return glm::ivec3(x & 255, y & 255, 90); });
    return path;
}
