#include "scene/FbxLoader.h"

#include "app/GameLoop.h"
#include "render/Renderer.h"

#include <cstdlib>
#include <iostream>

KFbxSdkManager* g_fbxManager = nullptr;

namespace {

// Switched on in this order. The import takes no skin links, shapes or gobos,
// so the settings tree holds no switch for them and passes those paths over.
const char* const kImportSettings[] = {
    KFbxIOSettings::kImportMaterial,
    KFbxIOSettings::kImportTexture,
    "Import|AdvOptGrp|FileFormat|Fbx|Link",
    "Import|AdvOptGrp|FileFormat|Fbx|Shape",
    "Import|AdvOptGrp|FileFormat|Fbx|Gobo",
    KFbxIOSettings::kImportAnimation,
    KFbxIOSettings::kImportGlobalSettings,
};

// Start-up cannot go on without the level scenes.
[[noreturn]] void failImport(const char* call, const char* error)
{
    std::cout << "Unable to import the FBX file!" << std::endl;
    std::cout << call << std::endl;
    std::cout << "Error: " << error << std::endl;
    std::exit(1);
}

} // namespace

FbxLoader::FbxLoader()
{
    renderer = g_renderer;
    g_fbxManager = KFbxSdkManager::Create();
    if (!g_fbxManager) {
        std::cout << "Unable to create the FBX SDK manager" << std::endl;
        std::cout << "KFbxSdkManager::Create() failed." << std::endl;
        std::cout << "Error: out of memory" << std::endl;
        std::exit(1);
    }
    KFbxIOSettings* settings = KFbxIOSettings::Create(g_fbxManager, "IOSRoot");
    g_fbxManager->SetIOSettings(settings);
    for (const char* path : kImportSettings) g_fbxManager->GetIOSettings()->SetBoolProp(path, true);
}

KFbxScene* FbxLoader::importFile(const std::string& fileName)
{
    KFbxScene* scene = KFbxScene::Create(g_fbxManager, "");
    KFbxImporter* importer = KFbxImporter::Create(g_fbxManager, "");
    if (!importer->Initialize(fileName.c_str(), -1, g_fbxManager->GetIOSettings()))
        failImport("KFbxImporter::Initialize() failed.", importer->GetLastErrorString());
    if (!importer->Import(scene, false))
        failImport("KFbxImporter::Import() failed.", importer->GetLastErrorString());
    importer->Destroy(false, false);
    return scene;
}

void registerLevel(const std::string& name, SceneModel* model)
{
    g_fbxLoader->levels[name] = model;
}

void activateLevel(const std::string& name)
{
    auto found = g_fbxLoader->levels.find(name);
    // The renderer draws every active entry, so none may lack a model.
    if (found == g_fbxLoader->levels.end() || !found->second) return;
    g_fbxLoader->renderer->activeModels[name] = found->second;
}

void deactivateLevel(const std::string& name)
{
    g_fbxLoader->renderer->activeModels.erase(name);
}
