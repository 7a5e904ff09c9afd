/*
 * Rebuilds a kit scene from one level file. buildScene reads the file through ufbx within a memory
 * budget, checks its node graph, empties the scene and hands it to fillScene, which charges memory
 * and runs the node, animation and timeline steps in that order.
 */
#include "scene/FbxSceneBuilder.h"

#include "scene/FbxImportAnimation.h"
#include "scene/FbxImportContext.h"
#include "scene/FbxImportFile.h"
#include "scene/FbxImportFrameWork.h"
#include "scene/FbxImportMaterials.h"
#include "scene/FbxImportMeshes.h"
#include "scene/FbxImportNodes.h"
#include "scene/FbxImportTextures.h"

#include <algorithm>

namespace fbxscene {

namespace {

// The scene from the file, each thing charged to share (empty at first) as
// it is made, after what ufbx holds of the file.
bool fillScene(KFbxScene& scene, const ufbx_scene& file, const std::string& fileName, const ImportSwitches& switches,
               SceneMemoryShare& share, std::string& error)
{
    ImportCharges charges(share, fileName);
    // What ufbx used for the file is charged first, capped at the budget.
    charges.charge(std::min(file.metadata.result_memory_used, charges.budget()));
    ImportContext context{scene, file, fileName, charges};
    TextureReader textures(context);
    // A null reader turns textures off for materials, and materials off for nodes, as the switches
    // ask.
    MaterialReader materials(context, switches.textures ? &textures : nullptr);
    MeshReader meshes(context);
    NodeReader nodes(context, meshes, switches.materials ? &materials : nullptr);
    if (!nodes.read(error)) return false;
    if (switches.animation && !readAnimation(context, error)) return false;
    if (switches.globalSettings) scene.globalSettings.SetTimelineDefaultTimeSpan(readTimeline(file));
    return true;
}

}  // namespace

bool buildScene(KFbxScene& scene, const std::string& fileName, const ImportSwitches& switches, SceneMemory& memory,
                std::string& error)
{
    error.clear();
    const SceneMemoryShare& held = scene.memory();
    // The scene's own bytes count only when charged to this memory: 10 MB left plus a 4 MB share
    // of it gives 14 MB.
    const std::size_t budget = memory.left() + (held.memory() == &memory ? held.bytes() : 0);
    const std::shared_ptr<const SceneFile> file = readLevelFile(fileName, budget, switches.animation, error);
    // Until here the scene is untouched, so a file that cannot be read leaves the old level in
    // place.
    if (!file || !checkParents(file->scene(), fileName, error)) return false;
    // Emptied, the scene gives its share back: the budget is what is left.
    scene.Clear();
    scene.file = file;
    SceneMemoryShare share(memory);
    if (fillScene(scene, file->scene(), fileName, switches, share, error) &&
        checkFrameWork(scene, *file, fileName, error)) {
        // The share passes to the scene only on success; on failure the scene is emptied rather
        // than left half built.
        scene.holdMemory(std::move(share));
        return true;
    }
    scene.Clear();
    return false;
}

}  // namespace fbxscene
