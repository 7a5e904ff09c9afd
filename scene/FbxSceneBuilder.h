// Fills a kit scene from the bytes of an FBX file, read by ufbx: the node
// tree, transforms, attributes, materials, textures, meshes, animation
// stacks, take infos and global settings.
#pragma once

#include "scene/FbxKit.h"

#include <cstddef>
#include <string>

namespace fbxscene {

// What of the file an import takes over, as the import switches say.
struct ImportSwitches {
    bool materials = true;
    bool textures = true;
    bool animation = true;
    bool globalSettings = true;
};

// Nodes may be nested this deep below the root; a deeper file is refused.
constexpr int kMaxNodeDepth = 1000;
// What the level files may make the game hold together, counted as the game
// builds it: what ufbx keeps of each file, and every node that holds a mesh
// at the cost of the mesh the conversion makes of it (a mesh shared by many
// nodes counts once for each). The game holds all its levels at once, so
// they share the budget; a file that would take more than is left of it is
// refused.
constexpr std::size_t kLevelsMemoryBudget = std::size_t(300) << 20;
// Bytes a triangle corner of a mesh node costs at the game's peak: the kit's
// arrays, the conversion's working copies and its mesh arrays, and the GL
// buffers. Measured with normals, UVs and a texture, the dearest case.
constexpr std::size_t kCornerCost = 230;
// Bytes a mesh node costs beside its corners: the kit's mesh, the game's Mesh
// record and its GL buffer objects.
constexpr std::size_t kMeshCost = 4096;
// Bytes each node, material, texture, camera, light, animation stack and
// take of the kit's scene costs, beside the bytes of the names and values it
// copies from the file (charged once for each copy); a node's share of it
// holds the evaluator's answer for the node.
constexpr std::size_t kObjectCost = 640;
// Bytes a texture's link to a material property costs beside the property's
// name: the property's entry in the material and the link (192 measured).
constexpr std::size_t kPropertyLinkCost = 256;
// Polygons of more than four corners are split by ear clipping, whose time
// grows with the square of the corners: the squares of their corner counts,
// each mesh counted once, may add up to this much over a file (one polygon
// of 31,622 corners: 1.2 s for the worst shape measured, a comb).
constexpr std::size_t kMaxSplitCornersSquared = 1000000000;
// Every frame draws, shadows and moves each mesh node of the active level:
// a level may hold this many.
constexpr std::size_t kMaxMeshNodes = 5000;
// The work of one frame's animation, counted for every node the frame works
// out (each mesh node and each node above one): 1 for the node, and 1 for
// each layer that drives it times the node's animated transform properties
// (each such pair is one step of the blend). The dearest stack counts.
constexpr std::size_t kMaxFrameWork = 100000;
// Memory ufbx may use for its work while it reads a file; freed after.
constexpr std::size_t kTempMemoryLimit = std::size_t(128) << 20;
// Level files are read a piece at a time; a larger one would only take time.
constexpr std::size_t kMaxLevelFileBytes = std::size_t(1) << 30;

// The budget that a mesh node with that many triangle corners takes.
constexpr std::size_t meshNodeCost(std::size_t corners)
{
    return corners * kCornerCost + kMeshCost;
}

// False, with the reason in error, when the file holds no scene the game can
// take: not an FBX file ufbx reads within the limits above and the budget
// (what memory has left, with what the scene holds of it, which comes back
// when the scene is emptied for the file), a node graph that is no tree (a
// cycle, a node with two parents) or is nested deeper than kMaxNodeDepth, a
// mesh whose polygons cannot be read, or more mesh nodes or frame work than
// kMaxMeshNodes and kMaxFrameWork allow. With nothing left the file is not
// read at all. fileName is the file's path, also the folder that relative
// texture names start from. On success the scene holds the share of memory
// the file took.
bool buildScene(KFbxScene& scene, const std::string& fileName, const ImportSwitches& switches, SceneMemory& memory,
                std::string& error);

}  // namespace fbxscene
