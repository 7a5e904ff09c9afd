// Importing a file through the scene kit, as the loader does but without
// ending the process on failure: for tests of the import itself.
#pragma once

#include "scene/FbxKit.h"

#include <string>

// One manager with its import settings for the whole test process.
inline KFbxSdkManager* kitManager()
{
    static KFbxSdkManager* made = [] {
        KFbxSdkManager* m = KFbxSdkManager::Create();
        m->SetIOSettings(KFbxIOSettings::Create(m, "IOSRoot"));
        return m;
    }();
    return made;
}

// The scene, or null with the importer's error in *error.
inline KFbxScene* kitImport(const std::string& path, std::string* error = nullptr,
                            KFbxIOSettings* settings = nullptr)
{
    KFbxScene* scene = KFbxScene::Create(kitManager(), "");
    KFbxImporter* importer = KFbxImporter::Create(kitManager(), "");
    const bool ok =
        importer->Initialize(path.c_str(), -1, settings ? settings : kitManager()->GetIOSettings()) &&
        importer->Import(scene, false);
    if (error) *error = importer->GetLastErrorString();
    importer->Destroy(false, false);
    return ok ? scene : nullptr;
}

// The first node named `name` in the tree under `node`, depth first; null when none.
inline KFbxNode* findNode(KFbxNode* node, const std::string& name)
{
    if (name == node->GetName()) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (KFbxNode* found = findNode(node->GetChild(i), name)) return found;
    return nullptr;
}
