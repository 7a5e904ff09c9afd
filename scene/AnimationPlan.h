// Which layers of an animation stack drive which node of a file, which of a
// node's transform properties are animated, and what a frame's animation
// works through under the rule of scene/LevelLimits.h. One account, which
// the evaluator blends by and the import checks a frame's work by.
#pragma once

#include "scene/FbxKit.h"
#include "scene/SceneFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fbxscene {

// ---- Transform properties ----

inline constexpr double kNoOffset[3] = {0.0, 0.0, 0.0};
inline constexpr double kUnitScale[3] = {1.0, 1.0, 1.0};

// A node's transform property: its name in the file, where the kit's
// transform keeps it, and its value where the file leaves it out.
struct TransformProperty {
    const char* name;
    double (KFbxNodeTransform::*values)[3];
    const double* fallback;
};

// Every property of a node's transform that animation may drive.
inline constexpr TransformProperty kTransformProperties[] = {
    {"Lcl Translation", &KFbxNodeTransform::translation, kNoOffset},
    {"Lcl Rotation", &KFbxNodeTransform::rotation, kNoOffset},
    {"Lcl Scaling", &KFbxNodeTransform::scaling, kUnitScale},
    {"RotationOffset", &KFbxNodeTransform::rotationOffset, kNoOffset},
    {"RotationPivot", &KFbxNodeTransform::rotationPivot, kNoOffset},
    {"ScalingOffset", &KFbxNodeTransform::scalingOffset, kNoOffset},
    {"ScalingPivot", &KFbxNodeTransform::scalingPivot, kNoOffset},
    {"PreRotation", &KFbxNodeTransform::preRotation, kNoOffset},
    {"PostRotation", &KFbxNodeTransform::postRotation, kNoOffset},
};

// A property that animation drives.
inline bool isAnimated(const ufbx_prop* p)
{
    return p && (p->flags & UFBX_PROP_FLAG_ANIMATED);
}

// An animated property linked to another one: ufbx takes it from that one,
// driven by layers of its own, so it is blended through the whole stack.
inline bool isLinked(const ufbx_prop* p)
{
    return isAnimated(p) && (p->flags & UFBX_PROP_FLAG_CONNECTED);
}

// ---- Layers that drive nodes ----

// Each pair of a stack's layer and a file node it drives (through any of the
// node's properties), once, in stack order. Layers are numbered across
// stacks, so that one of these serves every stack of a file without being
// cleared in between.
class DrivingLayers {
public:
    // visit(node, place, first): the node's typed id, the layer's place in
    // the stack, and whether it is the stack's first layer to drive the node.
    template <class Visit>
    void each(const ufbx_anim& stack, Visit&& visit)
    {
        const std::uint64_t before = layer_;
        for (std::uint32_t place = 0; place < stack.layers.count; ++place) {
            ++layer_;
            for (const ufbx_anim_prop& driven : stack.layers.data[place]->anim_props) {
                if (!driven.element || driven.element->type != UFBX_ELEMENT_NODE) continue;
                const std::uint32_t node = driven.element->typed_id;
                if (node >= last_.size()) last_.resize(std::size_t(node) + 1, 0);
                if (last_[node] == layer_) continue;
                const bool first = last_[node] <= before;
                last_[node] = layer_;
                visit(node, place, first);
            }
        }
    }

private:
    std::vector<std::uint64_t> last_;  // by typed id: the last layer that drove the node
    std::uint64_t layer_ = 0;
};

// The layers that drive one node, each with its place in the stack: a layer
// that drives none of the node's properties adds nothing to any of them.
struct NodeLayers {
    const ufbx_anim_layer* const* layers = nullptr;
    const std::uint32_t* places = nullptr;
    std::size_t count = 0;
};

// For every file node (by its typed id) the run of layers in `layers` that
// drive it, in stack order. ufbx blends a node's first driving layer over the
// node's own value unless it is the stack's first layer, so a run that does
// not start with that layer starts with `empty`, which drives nothing: ufbx
// then blends the run exactly as it blends the whole stack, every layer that
// drives nothing passed over.
struct LayerRuns {
    const ufbx_anim* anim = nullptr;
    // An override layer below full weight, which ufbx does not blend as the
    // kit does: the evaluator then blends the node's layers itself.
    bool weightedOverride = false;
    ufbx_anim_layer empty{};
    struct Run {
        std::uint32_t begin = 0, count = 0;
    };
    std::vector<Run> runs;  // by typed id; nodes past the end have none
    std::vector<const ufbx_anim_layer*> layers;
    std::vector<std::uint32_t> places;  // each layer's place in the stack
    std::vector<ufbx_real> weights;     // the stack's override weights, when it has any, by place

    explicit LayerRuns(const ufbx_anim& stack);

    Run runOf(const ufbx_node& node) const { return node.typed_id < runs.size() ? runs[node.typed_id] : Run(); }
    // The stack as ufbx sees it, with only the node's run of layers.
    ufbx_anim animOf(const Run& run) const;
    // The run without `empty`, for the kit's own blend.
    NodeLayers driving(const Run& run) const;
};

// ---- A frame's work ----

// The steps of a frame's animation under each stack of a file, by the rule
// of LevelLimits.h, for the nodes the frame works out.
class FrameWork {
public:
    explicit FrameWork(const ufbx_scene& file);

    // Counts a node the frame works out, with its animated transform
    // properties; false when it was counted already.
    bool add(const ufbx_node& node);
    // The steps of the nodes alone.
    std::size_t nodeSteps() const;
    // The steps of a frame under a stack; null for a stack without layers.
    std::size_t stackSteps(const ufbx_anim* stack);

private:
    std::vector<char> framed_;            // by typed id
    std::vector<std::uint32_t> animated_;  // by typed id: its animated transform properties
    std::size_t nodes_ = 0;
    std::size_t linked_ = 0;
    DrivingLayers driving_;
};

}  // namespace fbxscene
