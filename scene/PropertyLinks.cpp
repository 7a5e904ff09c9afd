/*
 * LinkResolver indexes every property-to-property link of a ufbx scene by the addresses of its
 * destination element and name, then follows chains, remembering for each link how far its end
 * lies. PropertyLinks calls it for each node's linked transform properties and RotationOrder,
 * keeping for each link its end, links and walks, and gathering the distinct ends in ends_. Nodes
 * go through add in any order; done, called once after, packs the links by typed id and turns the
 * map of ends into a sorted vector for eachEnd.
 */
#include "scene/PropertyLinks.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace fbxscene {

namespace {

// std::less gives a total order even on pointers into unrelated objects, which the built-in < does
// not promise.
bool less(const ufbx_element* a, const char* an, const ufbx_element* b, const char* bn)
{
    if (a != b) return std::less<const ufbx_element*>()(a, b);
    return std::less<const char*>()(an, bn);
}

}  // namespace

LinkResolver::LinkResolver(const ufbx_scene& file)
{
    // ufbx sorts an element's incoming links by the names of both ends and
    // takes the first that comes from a property: so does the index. Names
    // are compared by address only.
    for (const ufbx_connection& link : file.connections_dst) {
        // A link with an empty property name at either end joins whole elements, not properties,
        // so it is left out.
        if (link.dst_prop.length == 0 || link.src_prop.length == 0) continue;
        // Only a link that directly follows one to the same element and name address is skipped,
        // so the first of such a run is kept.
        if (!entries_.empty() && entries_.back().element == link.dst && entries_.back().name == link.dst_prop.data)
            continue;
        entries_.push_back({link.dst, link.dst_prop.data, &link, kUnknown, 0});
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return less(a.element, a.name, b.element, b.name); });
}

std::size_t LinkResolver::find(const ufbx_element* element, const char* name) const
{
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(element, name),
                                     [](const Entry& e, const std::pair<const ufbx_element*, const char*>& key) {
                                         return less(e.element, e.name, key.first, key.second);
                                     });
    return at != entries_.end() && at->element == element && at->name == name ? std::size_t(at - entries_.begin())
                                                                               : kNone;
}

LinkResolver::End LinkResolver::resolve(const ufbx_element& element, const char* name)
{
    const std::size_t start = find(&element, name);
    // ufbx finds no link either, and blends the property's own animation.
    if (start == kNone) return {nullptr, 0};
    // Along the links until one resolved before, the end, or a link already
    // on the way (a cycle); then back, each link one further from the end.
    path_.clear();
    std::size_t at = start;
    std::uint32_t links = 0, last = 0;
    for (;;) {
        Entry& entry = entries_[at];
        // Meeting an entry already on this walk means a cycle: every entry on the path then counts
        // as too far.
        if (entry.state == kOnPath) {
            links = kTooFar;
            break;
        }
        // An entry resolved by an earlier call gives its count and end, so over all calls each
        // link is followed once, as steps_ counts.
        if (entry.state != kUnknown) {
            links = entry.state;
            last = entry.last;
            break;
        }
        entry.state = kOnPath;
        path_.push_back(static_cast<std::uint32_t>(at));
        ++steps_;
        const std::size_t next = find(entry.link->src, entry.link->src_prop.data);
        if (next == kNone) {
            // The source property has no link of its own, so this entry's link is the last of the
            // chain.
            last = static_cast<std::uint32_t>(at);
            break;
        }
        at = next;
    }
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
        // Each entry counts one link more than the one after it: for A to B to C, C gets 1, B 2, A
        // 3, all with C as last. Resolved counts are always at least 1, so 0 can mean unknown.
        links = std::min(links + 1, kTooFar);
        entries_[*it].state = links;
        entries_[*it].last = last;
    }
    const Entry& resolved = entries_[start];
    // A link and 1,000 more, 1,001 in all, is still followed; 1,002 or a cycle reports no link and
    // kCycleLinks.
    if (resolved.state > kCycleLinks) return {nullptr, kCycleLinks};
    return {entries_[resolved.last].link, resolved.state};
}

bool PropertyLinks::Key::before(const Key& other) const
{
    if (element != other.element || name != other.name) return less(element, name, other.element, other.name);
    // For the same element and name, the end without followsOrder sorts first, so eachEnd's
    // lower_bound finds both.
    return followsOrder < other.followsOrder;
}

std::uint32_t PropertyLinks::endOf(const ufbx_element& element, const char* name, std::size_t length,
                                   bool followsOrder, LinkResolver& resolver)
{
    const Key key{&element, name, followsOrder, 0};
    const auto known = made_.find(key);
    // The same element, name and followsOrder always get the same index.
    if (known != made_.end()) return known->second;
    const std::uint32_t index = static_cast<std::uint32_t>(ends_.size());
    made_.emplace(key, index);
    End end;
    end.element = &element;
    end.name = name;
    end.prop = ufbx_find_prop_len(&element.props, name, length);
    end.rotation = std::strcmp(name, "Lcl Rotation") == 0;
    end.scaling = std::strcmp(name, "Lcl Scaling") == 0;
    end.followsOrder = followsOrder;
    ends_.push_back(end);
    if (!end.rotation) return index;
    // ufbx's blend of a rotation takes the order of the end's element under
    // the whole stack, following its link too; the order's end, a rotation
    // in turn, takes its element's own order, where ufbx would go on.
    const ufbx_prop* order = ufbx_find_prop(&element.props, "RotationOrder");
    std::uint32_t orderEnd = kNoEnd, orderLinks = 0;
    // Only an end reached by following links follows the link of its element's order; an order's
    // own end takes the element's order as it stands.
    if (followsOrder && isLinked(order)) {
        const LinkResolver::End linked = resolver.resolve(element, order->name.data);
        orderLinks = linked.links;
        if (linked.last)
            orderEnd = endOf(*linked.last->src, linked.last->src_prop.data, linked.last->src_prop.length, false,
                             resolver);
    }
    // With no end reached through a link, an animated or connected order becomes an end of its
    // own, evaluated under the stack.
    if (orderEnd == kNoEnd && order && (order->flags & (UFBX_PROP_FLAG_ANIMATED | UFBX_PROP_FLAG_CONNECTED)))
        orderEnd = endOf(element, order->name.data, order->name.length, false, resolver);
    // Taken only now: the endOf calls above push into ends_ and may move it.
    End& made = ends_[index];
    made.order = orderEnd;
    made.orderLinks = orderLinks;
    // A stored order outside the known range leaves staticOrder at 0.
    if (order && order->value_int >= 0 && order->value_int <= UFBX_ROTATION_ORDER_SPHERIC)
        made.staticOrder = static_cast<std::uint8_t>(order->value_int);
    return index;
}

void PropertyLinks::add(const ufbx_node& node, LinkResolver& resolver)
{
    // A node past the count, or one added before, adds nothing, so adding a node twice is
    // harmless.
    if (node.typed_id >= resolved_.size() || resolved_[node.typed_id]) return;
    resolved_[node.typed_id] = 1;
    const ufbx_element& element = node.element;
    for (std::uint8_t slot = 0; slot <= kRotationOrderSlot; ++slot) {
        const ufbx_prop* p = ufbx_find_prop(&element.props, slotName(slot));
        if (!isLinked(p)) continue;
        const LinkResolver::End end = resolver.resolve(element, p->name.data);
        Link link;
        link.slot = slot;
        link.links = end.links;
        // A cycle has no last link: the link keeps kNoEnd, no walks and kCycleLinks links.
        if (end.last) {
            link.end = endOf(*end.last->src, end.last->src_prop.data, end.last->src_prop.length, true, resolver);
            const End& to = ends_[link.end];
            link.links += to.orderLinks;
            // A rotation whose order is an end of its own walks the stack a second time for the
            // order.
            link.walks = to.order == kNoEnd ? 1 : 2;
        }
        added_.emplace_back(node.typed_id, link);
    }
}

void PropertyLinks::done()
{
    // The stable sort keeps each node's links in slot order.
    std::stable_sort(added_.begin(), added_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    links_.reserve(added_.size());
    std::size_t k = 0;
    for (std::size_t node = 0; node < resolved_.size(); ++node) {
        // With three nodes, where only node 1 has two links, first_ becomes {0, 0, 2, 2}.
        first_[node] = static_cast<std::uint32_t>(links_.size());
        for (; k < added_.size() && added_[k].first == node; ++k) links_.push_back(added_[k].second);
    }
    first_[resolved_.size()] = static_cast<std::uint32_t>(links_.size());
    added_.clear();
    added_.shrink_to_fit();
    byAddress_.reserve(made_.size());
    // The map iterates in Key order, so byAddress_ comes out sorted for eachEnd's binary search,
    // each key carrying its end's index.
    for (const auto& [key, index] : made_) byAddress_.push_back(Key{key.element, key.name, key.followsOrder, index});
    made_.clear();
}

}  // namespace fbxscene
