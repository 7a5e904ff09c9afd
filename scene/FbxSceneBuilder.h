// Fills a kit scene from the bytes of an FBX file: the node tree, transforms,
// attributes, materials, textures, animation stacks, take infos and global
// settings from our reader of the document; the polygons from Assimp.
#pragma once

#include "scene/FbxKit.h"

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

// False, with the reason in error, when the file holds no scene the game can
// take: not an FBX 7 document, a node graph that is no tree (a cycle, a node
// with two parents) or is nested deeper than kMaxNodeDepth, or a mesh whose
// polygons cannot be read. fileName is the file's path, for the folder that
// relative texture names start from.
bool buildScene(KFbxScene& scene, const std::vector<unsigned char>& bytes, const std::string& fileName,
                const Parts& parts, std::string& error);

// Base64 as FBX ASCII files carry embedded media; characters outside the
// alphabet are skipped.
std::vector<unsigned char> decodeBase64(const std::string& text);

}  // namespace fbxscene
