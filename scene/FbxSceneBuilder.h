// Fills a kit scene from the bytes of an FBX file, read by ufbx: the node
// tree, transforms, attributes, materials, textures, meshes, animation
// stacks, take infos and global settings.
#pragma once

#include "scene/FbxKit.h"

#include <string>

namespace fbxscene {

// What of the file an import takes over, as the import switches say.
struct ImportSwitches {
    bool materials = true;
    bool textures = true;
    bool animation = true;
    bool globalSettings = true;
};

// False, with the reason in error, when the file holds no scene the game can
// take: not an FBX file ufbx reads within the limits of scene/LevelLimits.h
// and the budget (what memory has left, with what the scene holds of it,
// which comes back when the scene is emptied for the file), a node graph
// that is no tree (a cycle, a node with two parents) or is nested deeper
// than kMaxNodeDepth, a mesh whose polygons cannot be read, or more mesh
// nodes or frame work than kMaxMeshNodes and kMaxFrameWork allow. With
// nothing left the file is not read at all. fileName is the file's path, also the folder that relative
// texture names start from. On success the scene holds the share of memory
// the file took.
bool buildScene(KFbxScene& scene, const std::string& fileName, const ImportSwitches& switches, SceneMemory& memory,
                std::string& error);

}  // namespace fbxscene
