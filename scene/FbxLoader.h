// The game's one door into the scene-file kit, and the level registry that
// chooses which scene models the renderer animates and draws.
#pragma once

#include "scene/FbxKit.h"

#include <string>
#include <unordered_map>

class Renderer;
class SceneModel;

class FbxLoader {
public:
    // Sets up the kit manager and its import settings; ends the process when
    // the manager cannot be made. Takes g_renderer, so the renderer comes first.
    FbxLoader();

    // Imports a level file (looked up in the working directory) into a new
    // scene; ends the process when the file cannot be opened or parsed.
    KFbxScene* importFile(const std::string& fileName);

    Renderer* renderer = nullptr;
    std::unordered_map<std::string, SceneModel*> levels;  // not owned
};

extern KFbxSdkManager* g_fbxManager;
extern FbxLoader* g_fbxLoader;

// The level registry, on g_fbxLoader and its renderer's active models.
void registerLevel(const std::string& name, SceneModel* model);
// A name never registered (or registered without a model) changes nothing.
void activateLevel(const std::string& name);
// A name that is not active changes nothing.
void deactivateLevel(const std::string& name);
