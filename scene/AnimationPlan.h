// Which layers of an animation stack drive which node of a file, which of a
// node's transform properties are animated, where a linked one takes its
// value from, and what a frame's animation works through under the rule of
// scene/LevelLimits.h. One account, which the evaluator blends by and the
// import checks a frame's work by.
#pragma once

#include "scene/FbxKit.h"
#include "scene/SceneFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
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

// A property linked to another one, animated or not: ufbx takes its value
// from the end of the chain of links, driven by layers of its own.
inline bool isLinked(const ufbx_prop* p)
{
    return p && (p->flags & UFBX_PROP_FLAG_CONNECTED);
}

// ---- Property links ----

// ufbx follows a property's link and at most this many more; a chain that
// goes on (or runs round) counts as a cycle, whose link ufbx drops.
inline constexpr std::uint32_t kMaxMoreLinks = 1000;
// The links ufbx follows into a cycle before it gives up.
inline constexpr std::uint32_t kCycleLinks = kMaxMoreLinks + 1;
// The slot of "RotationOrder" beside those of kTransformProperties.
inline constexpr std::uint8_t kRotationOrderSlot = std::size(kTransformProperties);
// The name of the property in a slot.
inline const char* slotName(std::uint8_t slot)
{
    return slot < kRotationOrderSlot ? kTransformProperties[slot].name : "RotationOrder";
}

// Where each linked property of a file ends, found as ufbx finds it, each
// chain followed once: a property whose link leads to one already resolved
// takes its end. Links are indexed by element and name once, by address
// (ufbx keeps one copy of every name), so that no step compares names,
// however long.
class LinkResolver {
public:
    explicit LinkResolver(const ufbx_scene& file);

    struct End {
        // The last link, whose source is the property the value comes from;
        // null for a cycle, where ufbx drops the link.
        const ufbx_connection* last = nullptr;
        std::uint32_t links = 0;  // followed to the end; kCycleLinks for a cycle
    };
    // A property of the element with the connected flag; name as ufbx keeps it.
    End resolve(const ufbx_element& element, const char* name);

    // Links followed so far, each once.
    std::size_t steps() const { return steps_; }

private:
    struct Entry {
        const ufbx_element* element;
        const char* name;
        const ufbx_connection* link;
        std::uint32_t state;  // kUnknown, kOnPath, or the links to the end (kCycleLinks + 1 for too many)
        std::uint32_t last;   // the entry of the end's link
    };
    static constexpr std::uint32_t kUnknown = 0;
    static constexpr std::uint32_t kOnPath = ~std::uint32_t(0);
    static constexpr std::uint32_t kTooFar = kCycleLinks + 1;
    static constexpr std::size_t kNone = ~std::size_t(0);

    std::size_t find(const ufbx_element* element, const char* name) const;

    std::vector<Entry> entries_;  // by element and name address
    std::vector<std::uint32_t> path_;
    std::size_t steps_ = 0;
};

// The linked properties (transform properties and RotationOrder) of the
// nodes a frame works out, each with the end ufbx takes its value from.
// Resolved at import, after the mesh nodes are counted; a node the import
// left out (no frame works it out) has none resolved. Each property an end
// is, is found once by its name, so that a frame evaluates ends without
// searching names (ufbx compares them, however long, each time).
class PropertyLinks {
public:
    static constexpr std::uint32_t kNoEnd = ~std::uint32_t(0);

    // A property some link ends at, evaluated as ufbx evaluates it under the
    // whole stack, its own links left aside.
    struct End {
        const ufbx_element* element = nullptr;
        const char* name = nullptr;     // as ufbx keeps it
        const ufbx_prop* prop = nullptr;  // null when the element has none: ufbx gives 0
        bool rotation = false;          // "Lcl Rotation" or "Lcl Scaling": ufbx composes them
        bool scaling = false;
        bool followsOrder = false;      // its rotation order follows the element's link
        // A rotation's order: the end that gives it, or kNoEnd for the
        // element's own value, staticOrder.
        std::uint32_t order = kNoEnd;
        std::uint8_t staticOrder = 0;
        std::uint32_t orderLinks = 0;   // links to the end of the order
    };
    struct Link {
        // The end ufbx takes the value from; kNoEnd for a cycle, whose
        // property blends its own animation.
        std::uint32_t end = kNoEnd;
        // The links to the end as ufbx follows them, with those to its
        // rotation order; a cycle's that ufbx follows before it gives up.
        std::uint32_t links = 0;
        // kTransformProperties' index, or kRotationOrderSlot.
        std::uint8_t slot = 0;
        // How many times a frame's evaluation of the end walks the whole
        // stack: once, and once more for the order of a rotation.
        std::uint8_t walks = 0;
    };
    struct Span {
        const Link* begin = nullptr;
        const Link* end = nullptr;
        const Link* find(std::uint8_t slot) const
        {
            for (const Link* l = begin; l != end; ++l)
                if (l->slot == slot) return l;
            return nullptr;
        }
    };

    explicit PropertyLinks(std::size_t nodes) : first_(nodes + 1, 0), resolved_(nodes, 0) {}

    // Resolves the node's linked properties; nodes are added in any order,
    // then done() called once.
    void add(const ufbx_node& node, LinkResolver& resolver);
    void done();

    bool resolved(const ufbx_node& node) const
    {
        return node.typed_id < resolved_.size() && resolved_[node.typed_id];
    }
    Span of(const ufbx_node& node) const
    {
        if (!resolved(node)) return {};
        return {links_.data() + first_[node.typed_id], links_.data() + first_[node.typed_id + 1]};
    }
    const std::vector<End>& ends() const { return ends_; }

    // The ends (their indices) that are the property of that element.
    template <class Visit>
    void eachEnd(const ufbx_element* element, const char* name, Visit&& visit) const
    {
        auto at = std::lower_bound(byAddress_.begin(), byAddress_.end(), Key{element, name, false, 0},
                                   [](const Key& a, const Key& b) { return a.before(b); });
        for (; at != byAddress_.end() && at->element == element && at->name == name; ++at) visit(at->end);
    }

private:
    struct Key {
        const ufbx_element* element;
        const char* name;
        bool followsOrder;
        std::uint32_t end;
        bool before(const Key& other) const;
    };
    struct Before {
        bool operator()(const Key& a, const Key& b) const { return a.before(b); }
    };
    std::uint32_t endOf(const ufbx_element& element, const char* name, std::size_t length, bool followsOrder,
                        LinkResolver& resolver);

    std::vector<std::uint32_t> first_;  // by typed id, then one past the last
    std::vector<char> resolved_;        // by typed id
    std::vector<std::pair<std::uint32_t, Link>> added_;
    std::map<Key, std::uint32_t, Before> made_;  // the ends, while links are added
    std::vector<Link> links_;
    std::vector<End> ends_;
    std::vector<Key> byAddress_;  // the ends by element and name address
};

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
