// Fills a kit scene from the bytes of an FBX file, read by ufbx: the node
// tree, transforms, attributes, materials, textures, meshes, animation
// stacks, take infos and global settings.
#pragma once

#include "scene/FbxKit.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fbxscene {

// Which parts of the file an import takes over (the import switches).
struct Parts {
    bool materials = true;
    bool textures = true;
    bool animation = true;
    bool globalSettings = true;
};

// Nodes may be nested this deep below the root; a deeper file is refused.
constexpr int kMaxNodeDepth = 1000;
// Memory ufbx may take for one file: for the scene it returns, and for its
// work while reading. A file that needs more is refused, so a small hostile
// file cannot declare its way to gigabytes.
constexpr std::size_t kResultMemoryLimit = std::size_t(512) << 20;
constexpr std::size_t kTempMemoryLimit = std::size_t(512) << 20;
// Triangle corners of all the meshes of one file. Each corner costs the kit
// and the game's mesh records about 200 bytes, so this keeps a file's meshes
// near a gigabyte; the levels hold a few thousand.
constexpr std::size_t kMaxTriangleCorners = 6000000;

// False, with the reason in error, when the file holds no scene the game can
// take: not an FBX file ufbx reads within the limits above, a node graph
// that is no tree (a cycle, a node with two parents) or is nested deeper
// than kMaxNodeDepth, or a mesh whose polygons cannot be read. fileName is
// the file's path, for the folder that relative texture names start from.
bool buildScene(KFbxScene& scene, const std::vector<unsigned char>& bytes, const std::string& fileName,
                const Parts& parts, std::string& error);

}  // namespace fbxscene
