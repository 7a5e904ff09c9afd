#include "scene/AnimationPlan.h"

#include "scene/LevelLimits.h"

#include <algorithm>

namespace fbxscene {

namespace {

// An override layer (blend mode 1) below full weight lets the layers under it
// show through in proportion, as the kit blends it; ufbx takes such a layer
// whole, whatever its weight.
bool hasWeightedOverride(const ufbx_anim& anim)
{
    for (const ufbx_anim_layer* layer : anim.layers)
        if (!layer->blended && ufbx_find_int(&layer->props, "BlendMode", 0) == 1 &&
            (layer->weight < 1.0 || layer->weight_is_animated))
            return true;
    return false;
}

}  // namespace

LayerRuns::LayerRuns(const ufbx_anim& stack) : anim(&stack), weightedOverride(hasWeightedOverride(stack))
{
    // Counted first, then filled, so each node's run is one piece.
    constexpr std::uint32_t kNone = ~std::uint32_t(0);
    DrivingLayers driving;
    std::vector<std::uint32_t> counts;
    driving.each(stack, [&](std::uint32_t node, std::uint32_t place, bool first) {
        if (node >= counts.size()) counts.resize(std::size_t(node) + 1, 0);
        counts[node] += first && place != 0 ? 2 : 1;
    });
    runs.resize(counts.size());
    std::uint32_t total = 0;
    for (std::size_t node = 0; node < counts.size(); ++node) {
        runs[node].begin = total;
        total += counts[node];
    }
    layers.resize(total);
    places.resize(total);
    driving.each(stack, [&](std::uint32_t node, std::uint32_t place, bool first) {
        Run& run = runs[node];
        if (first && place != 0) {
            layers[run.begin + run.count] = &empty;
            places[run.begin + run.count++] = kNone;
        }
        layers[run.begin + run.count] = stack.layers.data[place];
        places[run.begin + run.count++] = place;
    });
    if (stack.override_layer_weights.count > 0) {
        weights.resize(total);
        for (std::size_t k = 0; k < total; ++k)
            weights[k] = places[k] < stack.override_layer_weights.count ? stack.override_layer_weights.data[places[k]]
                                                                         : layers[k]->weight;
    }
}

ufbx_anim LayerRuns::animOf(const Run& run) const
{
    ufbx_anim only = *anim;
    only.layers.data = const_cast<ufbx_anim_layer**>(layers.data() + run.begin);
    only.layers.count = run.count;
    if (!weights.empty()) {
        only.override_layer_weights.data = const_cast<ufbx_real*>(weights.data() + run.begin);
        only.override_layer_weights.count = run.count;
    }
    return only;
}

NodeLayers LayerRuns::driving(const Run& run) const
{
    std::uint32_t begin = run.begin, count = run.count;
    if (count > 0 && layers[begin] == &empty) {
        ++begin;
        --count;
    }
    return {layers.data() + begin, places.data() + begin, count};
}

FrameWork::FrameWork(const ufbx_scene& file) : framed_(file.nodes.count, 0), animated_(file.nodes.count, 0) {}

bool FrameWork::add(const ufbx_node& node)
{
    if (node.typed_id >= framed_.size() || framed_[node.typed_id]) return false;
    framed_[node.typed_id] = 1;
    ++nodes_;
    for (const TransformProperty& property : kTransformProperties) {
        const ufbx_prop* p = ufbx_find_prop(&node.element.props, property.name);
        if (isAnimated(p)) ++animated_[node.typed_id];
        if (isLinked(p)) ++linked_;
    }
    return true;
}

std::size_t FrameWork::nodeSteps() const
{
    return fbxscene::nodeSteps(nodes_);
}

std::size_t FrameWork::stackSteps(const ufbx_anim* stack)
{
    if (!stack) return nodeSteps();
    std::size_t steps = nodeSteps() + linkedSteps(linked_, stack->layers.count);
    driving_.each(*stack, [&](std::uint32_t node, std::uint32_t, bool) {
        if (node < framed_.size() && framed_[node]) steps += drivenLayerSteps(animated_[node]);
    });
    return steps;
}

}  // namespace fbxscene
