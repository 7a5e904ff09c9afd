/*
 * Works out, for one animation stack, which of its layers drive each file node and each end of the
 * scene's property links, and counts the steps of a frame's animation. LayerRuns goes through the
 * stack twice with one DrivingLayers. The first pass counts each node's slots; the second fills
 * them into one flat array cut into runs, putting `empty` first when a run's first layer is not
 * the stack's first. FrameWork collects the nodes a frame works out, resolves their links and
 * counts animated properties, then sums per-layer steps, cached by layer. Calls go add, then
 * resolveLinks, then stackSteps, since resolveLinks fills the counts the cache keeps.
 */
#include "scene/AnimationPlan.h"

#include "scene/LevelLimits.h"

#include <algorithm>

namespace fbxscene {

namespace {

// An override layer (blend mode 1) below full weight lets the layers under it
// show through in proportion, as the kit blends it; ufbx takes such a layer
// whole, whatever its weight.
bool isWeightedOverride(const ufbx_anim_layer& layer)
{
    // ufbx_find_int gives 0 when there is no BlendMode property, so such a layer never counts as
    // weighted; an animated weight counts even while its value is 1.
    return !layer.blended && ufbx_find_int(&layer.props, "BlendMode", 0) == 1 &&
           (layer.weight < 1.0 || layer.weight_is_animated);
}

}  // namespace

// ---- Layers that drive nodes ----

LayerRuns::LayerRuns(const ufbx_anim& stack, const PropertyLinks* links) : anim(&stack), whole(stack)
{
    // Set on the copy only; the stack passed in keeps its own setting.
    whole.ignore_connections = true;
    // Counted first, then filled, so each node's run is one piece.
    constexpr std::uint32_t kNone = ~std::uint32_t(0);
    DrivingLayers driving;
    std::vector<std::uint32_t> counts;
    // Pass one: a node gets one slot per driving layer, plus one for `empty` when its first layer
    // is not at place 0; a node driven from places 2 and 4 gets 2 + 1 = 3 slots, one driven from
    // places 0 and 3 gets 2.
    driving.each(stack, [&](std::uint32_t node, std::uint32_t place, bool first) {
        // Ids never visited keep count 0, and so an empty run.
        if (node >= counts.size()) counts.resize(std::size_t(node) + 1, 0);
        counts[node] += first && place != 0 ? 2 : 1;
    });
    runs.resize(counts.size());
    std::uint32_t total = 0;
    // Prefix sums give each run its start: counts 0, 3, 2 give begins 0, 0, 3 and a total of 5.
    for (std::size_t node = 0; node < counts.size(); ++node) {
        runs[node].begin = total;
        total += counts[node];
    }
    layers.resize(total);
    places.resize(total);
    // Worked out once per place, not again for each node the layer drives.
    std::vector<char> weighted(stack.layers.count);
    for (std::size_t place = 0; place < stack.layers.count; ++place)
        weighted[place] = isWeightedOverride(*stack.layers.data[place]);
    // Pass two reuses `driving`. Its layer numbers keep rising across calls, so every mark from
    // pass one lies at or below `before`, and `first`, and so each slot count, comes out as in
    // pass one.
    driving.each(stack, [&](std::uint32_t node, std::uint32_t place, bool first) {
        Run& run = runs[node];
        if (first && place != 0) {
            // `empty` is written only here, as the run's first slot, so it can sit nowhere else.
            layers[run.begin + run.count] = &empty;
            places[run.begin + run.count++] = kNone;
        }
        layers[run.begin + run.count] = stack.layers.data[place];
        places[run.begin + run.count++] = place;
        // A run is weighted when any of its layers is.
        run.weighted = run.weighted || weighted[place];
    });
    // The ends' layers, gathered once: a frame finds none by name.
    const std::size_t ends = links ? links->ends().size() : 0;
    // One offset per end plus a closing one.
    endFirst.assign(ends + 1, 0);
    if (ends > 0) {
        std::vector<std::pair<std::uint32_t, Driven>> found;
        for (std::uint32_t place = 0; place < stack.layers.count; ++place) {
            const ufbx_anim_prop* previous = nullptr;
            for (const ufbx_anim_prop& driven : stack.layers.data[place]->anim_props) {
                // ufbx takes a layer's first value for a property.
                const bool again = previous && previous->element == driven.element &&
                                   previous->prop_name.data == driven.prop_name.data;
                if (!driven.element || again) continue;
                previous = &driven;
                // Each end this property leads to gets this layer's place and value.
                links->eachEnd(driven.element, driven.prop_name.data,
                               [&](std::uint32_t end) { found.push_back({end, {place, driven.anim_value}}); });
            }
        }
        // A stable sort keeps each end's entries in stack order, the order they were appended in.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        endDriven.reserve(found.size());
        std::size_t k = 0;
        // Buckets the sorted entries: ends 0, 0, 2 among three ends give endFirst 0, 2, 2, 3.
        for (std::uint32_t end = 0; end < ends; ++end) {
            endFirst[end] = static_cast<std::uint32_t>(endDriven.size());
            for (; k < found.size() && found[k].first == end; ++k) endDriven.push_back(found[k].second);
        }
        endFirst[ends] = static_cast<std::uint32_t>(endDriven.size());
    }
    // Weights are kept only for a stack with override weights, one per slot, so animOf can cut the
    // same run from them.
    if (stack.override_layer_weights.count > 0) {
        weights.resize(total);
        for (std::size_t k = 0; k < total; ++k)
            weights[k] = places[k] < stack.override_layer_weights.count ? stack.override_layer_weights.data[places[k]]
                                                                         : layers[k]->weight;
    }
}

ufbx_anim LayerRuns::animOf(const Run& run) const
{
    // A copy of `whole` pointing into `layers` and `weights`, valid only while this LayerRuns
    // lives with those vectors unresized; the const_casts fit ufbx_anim's non-const pointers.
    ufbx_anim only = whole;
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
    // Only the first slot can be `empty`, so one check drops it.
    if (count > 0 && layers[begin] == &empty) {
        ++begin;
        --count;
    }
    return {layers.data() + begin, places.data() + begin, count};
}

// ---- A frame's work ----

FrameWork::FrameWork(const ufbx_scene& file)
    : file_(file), framed_(file.nodes.count, 0), animated_(file.nodes.count, 0),
      layerSteps_(file.anim_layers.count, kUnknownSteps)
{
}

bool FrameWork::add(const ufbx_node& node)
{
    // An id outside the file's nodes is refused like a repeat.
    if (node.typed_id >= framed_.size() || framed_[node.typed_id]) return false;
    framed_[node.typed_id] = 1;
    nodes_.push_back(&node);
    return true;
}

std::size_t FrameWork::nodeSteps() const
{
    // Qualified because this member's name hides the free function.
    return fbxscene::nodeSteps(nodes_.size());
}

PropertyLinks FrameWork::resolveLinks()
{
    // Most files link none of these: they make no index and keep nothing.
    bool anyLinked = false;
    // Checks each slot up to and including the rotation order, stopping at the first linked one;
    // the outer loop runs on but does nothing more.
    for (const ufbx_node* node : nodes_)
        for (std::uint8_t slot = 0; slot <= kRotationOrderSlot && !anyLinked; ++slot)
            anyLinked = isLinked(ufbx_find_prop(&node->element.props, slotName(slot)));
    // With no link the index is sized 0 and no resolver is made; done() is called either way.
    PropertyLinks links(anyLinked ? file_.nodes.count : 0);
    if (anyLinked) {
        LinkResolver resolver(file_);
        for (const ufbx_node* node : nodes_) links.add(*node, resolver);
    }
    links.done();
    for (const ufbx_node* node : nodes_) {
        const PropertyLinks::Span linked = links.of(*node);
        // The rotation-order slot is left out here: only the transform slots before it are
        // counted.
        for (std::uint8_t slot = 0; slot < kRotationOrderSlot; ++slot) {
            const PropertyLinks::Link* link = linked.find(slot);
            // A property that takes the end's value is not blended through
            // the node's layers; one in a cycle blends its own animation.
            if (isAnimated(ufbx_find_prop(&node->element.props, kTransformProperties[slot].name)) &&
                !(link && link->end != PropertyLinks::kNoEnd))
                ++animated_[node->typed_id];
        }
        // links_ and walks_ sum over every node added; stackSteps reads them.
        for (const PropertyLinks::Link* link = linked.begin; link != linked.end; ++link) {
            links_ += link->links;
            walks_ += link->walks;
        }
    }
    return links;
}

std::size_t FrameWork::layerSteps(const ufbx_anim_layer& layer)
{
    // steps refers into the cache, so the count is stored as it is made and later calls return it
    // at once.
    std::size_t& steps = layerSteps_[layer.typed_id];
    if (steps != kUnknownSteps) return steps;
    steps = 0;
    // A layer's properties come element by element.
    const ufbx_element* previous = nullptr;
    for (const ufbx_anim_prop& driven : layer.anim_props) {
        // Skipping a repeat of the previous element counts each node once per layer, given that
        // grouping.
        if (driven.element == previous) continue;
        previous = driven.element;
        if (!driven.element || driven.element->type != UFBX_ELEMENT_NODE) continue;
        const std::uint32_t node = driven.element->typed_id;
        // Only nodes added to the frame count; animated_ must already be set by resolveLinks,
        // since the cache keeps the first result.
        if (node < framed_.size() && framed_[node]) steps += drivenLayerSteps(animated_[node]);
    }
    return steps;
}

std::size_t FrameWork::stackSteps(const ufbx_anim* stack)
{
    // A null stack costs the nodes alone.
    if (!stack) return nodeSteps();
    // Link steps depend on the stack's layer count; each layer then adds its cached steps.
    std::size_t steps = nodeSteps() + linkedSteps(links_, walks_, stack->layers.count);
    for (const ufbx_anim_layer* layer : stack->layers) steps += layerSteps(*layer);
    return steps;
}

}  // namespace fbxscene
