// Where each linked property of a file takes its value from: the chains of
// property links followed once at import, as ufbx follows them, and the ends
// they lead to, indexed so that a frame finds none by its name.
#pragma once

#include "scene/TransformProperties.h"

#include <ufbx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace fbxscene {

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

}  // namespace fbxscene
