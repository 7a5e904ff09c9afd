// Which layers of an animation stack drive which node of a file, and what a
// frame's animation works through under the rule of scene/LevelLimits.h. One
// account, which the evaluator blends by and the import checks a frame's work
// by.
#pragma once

#include "scene/PropertyLinks.h"

#include <ufbx.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace fbxscene {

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
    // The whole stack with its links left to the kit, which has resolved
    // them; each node's run is cut from it.
    ufbx_anim whole{};
    ufbx_anim_layer empty{};
    struct Run {
        std::uint32_t begin = 0, count = 0;
        // An override layer below full weight among them, which ufbx does
        // not blend as the kit does: the evaluator then blends the node's
        // layers itself.
        bool weighted = false;
    };
    std::vector<Run> runs;  // by typed id; nodes past the end have none
    std::vector<const ufbx_anim_layer*> layers;
    std::vector<std::uint32_t> places;  // each layer's place in the stack
    std::vector<ufbx_real> weights;     // the stack's override weights, when it has any, by place
    // For each end of the scene's links (PropertyLinks::ends), the layers
    // that drive it, in stack order, each with the value it drives it by.
    struct Driven {
        std::uint32_t place;
        const ufbx_anim_value* value;
    };
    std::vector<std::uint32_t> endFirst;  // by end, then one past the last
    std::vector<Driven> endDriven;

    // links: those of the scene the stack's file filled, or null.
    LayerRuns(const ufbx_anim& stack, const PropertyLinks* links);

    Run runOf(const ufbx_node& node) const { return node.typed_id < runs.size() ? runs[node.typed_id] : Run(); }
    // The stack as ufbx sees it, with only the node's run of layers and its
    // links left to the kit.
    ufbx_anim animOf(const Run& run) const;
    // The run without `empty`, for the kit's own blend.
    NodeLayers driving(const Run& run) const;
    // The layers that drive an end.
    std::pair<const Driven*, const Driven*> drivingEnd(std::uint32_t end) const
    {
        return {endDriven.data() + endFirst[end], endDriven.data() + endFirst[end + 1]};
    }
};

// ---- A frame's work ----

// The steps of a frame's animation under each stack of a file, by the rule
// of LevelLimits.h, for the nodes the frame works out.
class FrameWork {
public:
    explicit FrameWork(const ufbx_scene& file);

    // Counts a node the frame works out; false when it was counted already.
    bool add(const ufbx_node& node);
    // The steps of the nodes alone.
    std::size_t nodeSteps() const;
    // Resolves the linked properties of the nodes added, and counts their
    // animated transform properties and links.
    PropertyLinks resolveLinks();
    // The steps of a frame under a stack; null for a stack without layers.
    std::size_t stackSteps(const ufbx_anim* stack);

private:
    // A layer's steps for the nodes it drives, the same in every stack.
    std::size_t layerSteps(const ufbx_anim_layer& layer);

    const ufbx_scene& file_;
    std::vector<const ufbx_node*> nodes_;
    std::vector<char> framed_;            // by typed id
    std::vector<std::uint32_t> animated_;  // by typed id: transform properties blended through its layers
    std::vector<std::size_t> layerSteps_;  // by the layer's typed id; kUnknownSteps until counted
    std::size_t links_ = 0;                // links to the ends of the linked properties
    std::size_t walks_ = 0;                // walks of the whole stack their ends take
    static constexpr std::size_t kUnknownSteps = ~std::size_t(0);
};

}  // namespace fbxscene
