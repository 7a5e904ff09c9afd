// What a level file may hold and make the game do: every limit the import
// holds a file to, each beside the words it is refused with. In the order of
// the README's paragraphs on refused files, on ear clipping and "What the
// levels may hold".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fbxscene {

// A name as the messages give it: quoted, at most its first 80 bytes.
std::string quoted(std::string_view name);

// ---- A file that is refused ----

// Nodes may be nested this deep below the root; a deeper file is refused.
constexpr int kMaxNodeDepth = 1000;
std::string nodeDepthText(const std::string& fileName);

// Level files are read a piece at a time; a larger one would only take time.
constexpr std::size_t kMaxLevelFileBytes = std::size_t(1) << 30;
std::string fileSizeText(const std::string& fileName);

// ---- Polygons split by ear clipping ----

// Polygons of more than four corners are split by ear clipping, whose time
// grows with the square of the corners: the squares of their corner counts,
// each mesh counted once, may add up to this much over a file (one polygon
// of 31,622 corners, or ten of 10,000: 1.2 s for the worst shape measured, a
// comb).
constexpr std::size_t kMaxSplitCornersSquared = 1000000000;
// nodeName: the node whose mesh passed the limit.
std::string splitCornersText(const std::string& fileName, std::string_view nodeName);

// ---- What the levels may hold ----

// The level files: what they may make the game hold together, counted as
// the game builds it: what ufbx keeps of each file, and every node that holds
// a mesh at the cost of the mesh the conversion makes of it (a mesh shared by
// many nodes counts once for each). The game holds all its levels at once, so
// they share the budget; a file that would take more than is left of it is
// refused.
constexpr std::size_t kLevelsMemoryBudget = std::size_t(300) << 20;
// Bytes each node, material, texture, camera, light, animation stack and
// take of the kit's scene costs, beside the bytes of the names and values it
// copies from the file (charged once for each copy); a node's share of it
// holds the evaluator's answer for the node (measured by
// tests/level_memory_test.cpp: a node with its answer holds 600 bytes, a
// Lambert material with its colours 670, a Phong one 830, a texture with its
// link 280).
constexpr std::size_t kObjectCost = 640;
// Bytes each colour of a material and each texture's link to a material
// property cost beside the property's name: the property's entry in the
// material, and the link (192 measured for a link under a name of its own
// by tests/level_memory_test.cpp).
constexpr std::size_t kPropertyLinkCost = 256;
// Bytes a mesh node costs beside its corners: the kit's mesh, the game's Mesh
// record and its GL buffer objects (3.6 KB measured).
constexpr std::size_t kMeshCost = 4096;
// Bytes a triangle corner of a mesh node costs at the game's peak: the kit's
// arrays (81), the conversion's working copies (68) and its mesh arrays (36),
// and the GL buffers (36). Measured with normals, UVs and a texture, the
// dearest case.
constexpr std::size_t kCornerCost = 230;

// The budget that a mesh node with that many triangle corners takes.
constexpr std::size_t meshNodeCost(std::size_t corners)
{
    return corners * kCornerCost + kMeshCost;
}

// The budget in words: all of it, or what is left of it.
std::string budgetText(std::size_t budget);
// what: the kind of objects that did not fit ("nodes", "meshes"); kind and
// name: the object it stopped at ("node" and its name).
std::string overBudgetText(const char* what, const std::string& fileName, std::size_t budget, const char* kind,
                           std::string_view name);
// ufbx could not make its scene of the file within the budget, or, with
// nothing of it left, the file is not read at all.
std::string readingOverBudgetText(const std::string& fileName, std::size_t budget);

// Memory ufbx may use for its work while it reads a file, besides; freed
// after.
constexpr std::size_t kTempMemoryLimit = std::size_t(128) << 20;
std::string workMemoryText(const std::string& fileName);

}  // namespace fbxscene

// The texture side's limits stand outside fbxscene, as the texture side does.

// The levels' textures: what they may take together, every decoded image and
// each textured mesh's own texture object with its mipmaps, at their dearest
// (counted by scene/TextureMemory.h). With the levels' scene memory
// (fbxscene::kLevelsMemoryBudget), it keeps the game under 1000 MB with every
// level at both budgets. Past it an image is not loaded, or a mesh is drawn
// with its material colours, and the console says so once for the texture
// file: "Could not load: " and its name, then this.
constexpr std::size_t kLevelTextureBudget = std::size_t(300) << 20;
// budget: that of the texture memory that turned the file away.
std::string texturesOverBudgetText(std::size_t budget);

// Each texture file once: read and decoded once for the whole game, whatever
// comes of it, its picture or its refusal shared by every texture that names
// it (scene/TextureFiles.h); only its first 64 KB (kImageHeaderPrefixBytes,
// image/ImageFile.h) are read before its header is checked.

// The levels' decoding: the pixels the levels' textures may have DevIL
// decode over a game, each file's counted as its header check counts them
// (over every picture DevIL makes of it) when its decoding starts, whatever
// comes of it: a decode that fails at its end has done all its work, and
// gives none of it back. Eight pictures of 4096 x 4096: every level texture
// at that size decodes three before the memory budget turns the rest away,
// and eight of the dearest failing PNGs measured (interlaced, 16-bit, stored)
// take about 8 s. Past it a file is not decoded, and the console says so once
// for it, as for the memory. The lens-flare bitmaps, the game's own, do not
// count.
constexpr std::uint64_t kLevelDecodePixels = 8ull * 4096 * 4096;
// pixels: the decoding budget of the texture memory that turned the file away.
std::string texturesOverDecodingText(std::uint64_t pixels);

namespace fbxscene {

// ---- A frame ----

// Every frame draws, shadows and moves each mesh node of the active level,
// and draws the sun and its flares once for each mesh in each pass: a level
// may hold this many. Chosen facing the sun, the dearest pose, where a level
// at both caps keeps 0.125 of level 1's frame rate (450 gave 0.100).
constexpr std::size_t kMaxMeshNodes = 400;
std::string meshNodesText(const std::string& fileName);

// The work of one frame's animation, counted for every node the frame works
// out (each mesh node and each node above one) by the steps below. Every
// stack of the file is held to it: the dearest counts.
constexpr std::size_t kMaxFrameWork = 100000;

// 1 for each node the frame works out.
constexpr std::size_t nodeSteps(std::size_t nodes)
{
    return nodes;
}
// For each layer that drives such a node, 1 for each of the node's transform
// properties that any layer of the file animates and that does not take its
// value from a link: each such pair is one step of the blend. A layer's steps
// are so the same in every stack that holds it.
constexpr std::size_t drivenLayerSteps(std::size_t animatedProperties)
{
    return animatedProperties;
}
// A transform property or rotation order linked to another property takes
// the value of the end of its chain of links (ufbx follows a link and at most
// 1,000 more), evaluated through every layer of the stack, driving its node or
// not: 1 for each link to the end, and to the end's rotation order where that
// is linked, and for each walk of the whole stack that evaluating the end
// takes (once, twice for a rotation whose order is animated or linked), 1 for
// each layer of the stack. A chain ufbx gives up on (running round, or on
// past those links) counts the 1,001 links it follows and no walk: the
// property blends its own animation, counted above.
constexpr std::size_t linkedSteps(std::size_t links, std::size_t walks, std::size_t layers)
{
    return links + walks * layers;
}

// The nodes alone, under no stack, take more.
std::string nodesWorkText(const std::string& fileName);
// A frame under the stack of that name takes more.
std::string stackWorkText(std::string_view stackName, const std::string& fileName);

}  // namespace fbxscene
