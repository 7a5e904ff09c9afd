/*
 * Walks the filled scene depth-first from its root, counting mesh nodes against kMaxMeshNodes and
 * adding each mesh node's chain of ancestors to a FrameWork. It then checks the FrameWork's node
 * steps, and the steps of each animation stack, against kMaxFrameWork. The resolved links reach
 * the scene only when every check passes.
 */
#include "scene/FbxImportFrameWork.h"

#include "scene/AnimationPlan.h"
#include "scene/LevelLimits.h"
#include "scene/PropertyLinks.h"
#include "scene/SceneFile.h"

#include <memory>
#include <vector>

namespace fbxscene {

bool checkFrameWork(KFbxScene& scene, const SceneFile& file, const std::string& fileName, std::string& error)
{
    FrameWork work(file.scene());
    std::size_t meshNodes = 0;
    std::vector<const KFbxNode*> open{scene.GetRootNode()};
    while (!open.empty()) {
        const KFbxNode* node = open.back();
        open.pop_back();
        for (const KFbxNode* child : node->children) open.push_back(child);
        if (!node->GetMesh()) continue;
        // The walk stops at the first mesh node past the cap, before that node's chain is added.
        if (++meshNodes > kMaxMeshNodes) {
            error = meshNodesText(fileName);
            return false;
        }
        // The node and those above it, up to one counted already.
        for (const KFbxNode* n = node; n; n = n->GetParent()) {
            const ufbx_node* source = file.node(n->fileIndex);
            if (!source || !work.add(*source)) break;
        }
    }
    if (work.nodeSteps() > kMaxFrameWork) {
        error = nodesWorkText(fileName);
        return false;
    }
    // Only the links of the nodes a frame works out, once their count is known.
    auto links = std::make_shared<const PropertyLinks>(work.resolveLinks());
    for (const KFbxAnimStack* stack : scene.animStacks) {
        if (work.stackSteps(file.stack(stack->fileIndex)) > kMaxFrameWork) {
            error = stackWorkText(stack->GetName(), fileName);
            return false;
        }
    }
    // Set only after every stack passes, so a refused scene keeps its earlier links.
    scene.links = std::move(links);
    return true;
}

}  // namespace fbxscene
