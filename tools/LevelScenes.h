// The three level scenes the game imports, built from the grid layouts.
#pragma once

#include "tools/FbxAsciiWriter.h"

#include <string>
#include <vector>

class LevelGrid;

namespace levels {

// The one animation stack of every level scene, and its span in seconds.
inline const char* const kStackName = "LevelIntro";
constexpr double kSpanSeconds = 4.0;

// A puzzle level from its grid (level 1 or 2): its blocks become the meshes
// whose conversion-order ids are the block ids. False with a reason when the
// layout cannot be laid out that way.
bool buildPuzzleScene(const LevelGrid& grid, fbxw::Scene& scene, std::string* error);

// The end scene: the end cube is mesh 1, in front of the walking start pose.
bool buildEndScene(fbxw::Scene& scene, std::string* error);

// Names of the mesh nodes in the order the game converts them (depth-first
// pre-order from the root, children in order); entry i holds mesh id i + 1.
std::vector<std::string> meshOrder(const fbxw::Scene& scene);

}  // namespace levels
