// One animation step of a scene model: the time advances by whole
// milliseconds and the meshes not held by the level grid follow the scene's
// node transforms.
#include "scene/SceneModel.h"

void SceneModel::animate(int milliseconds, const std::vector<int>& objectIds, bool animateAll)
{
    const long long ticksPerMs = KTime::kTicksPerMillisecond;

    if (stopTime <= startTime) {
        animState = 2;  // nothing to play
        return;
    }

    animState = 1;
    // Cut to whole milliseconds (toward zero), then step; fractions are dropped each time.
    const long long wholeMs = currentTime.Get() / ticksPerMs + static_cast<long long>(milliseconds);
    long long ticks = 0;
    // A time past what 64 bits count (a span at the very end of the range)
    // is past the stop as well.
    if (__builtin_mul_overflow(wholeMs, ticksPerMs, &ticks)) currentTime = startTime;
    else currentTime = KTime(ticks);
    if (currentTime > stopTime) currentTime = startTime;

    if (animState != 1) return;

    // The id list and the mesh list are walked together, forwards only: an id
    // is passed over once every id before it has been met.
    std::size_t k = 0;
    for (Mesh* mesh : meshList) {
        if (!animateAll && k < objectIds.size() && mesh->id == objectIds[k]) {
            ++k;  // its matrix belongs to the grid placement
            continue;
        }
        if (!mesh->fbxMesh) continue;
        KFbxNode* node = mesh->fbxMesh->GetNode(0);
        if (!node) continue;
        KFbxScene* owner = mesh->fbxMesh->GetScene() ? mesh->fbxMesh->GetScene() : scene;
        const KFbxXMatrix transform = owner->GetEvaluator()->GetNodeGlobalTransform(
            node, currentTime, KFbxAnimEvaluator::eSourcePivot, false, false);
        // The kit's rows become the matrix's columns.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                mesh->modelMatrix[r][c] = toSingle(transform.Get(r, c));
    }
}
