// Every frame draws each mesh node of the active level and works out it and
// the nodes above it through the layers of the stack that drive them
// (scene/FbxEvaluator.cpp): a level whose frame would pass kMaxMeshNodes or
// kMaxFrameWork is refused, its work counted by scene/AnimationPlan.h, which
// resolves the links of their properties as well (scene/PropertyLinks.h).
#pragma once

#include "scene/FbxKit.h"

#include <string>

namespace fbxscene {

// False, with the message in error, when the scene filled from the file
// passes a cap of a frame. Otherwise the scene takes the linked properties
// of the nodes a frame works out, resolved.
bool checkFrameWork(KFbxScene& scene, const SceneFile& file, const std::string& fileName, std::string& error);

}  // namespace fbxscene
