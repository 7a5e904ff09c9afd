// The blend of one property's animation layers at a time: as ufbx blends
// them, in a rotation order given rather than evaluated again, or with an
// override layer below full weight mixed in by its weight; and the value an
// end of links takes under the whole stack.
#pragma once

#include "scene/AnimationPlan.h"
#include "scene/PropertyLinks.h"

#include <ufbx.h>

#include <cstdint>

namespace fbxscene {

// The rotation order a file's value names, as ufbx reads it: XYZ for any
// other value.
ufbx_rotation_order rotationOrder(long long value);

// The layers' blend of one property, as ufbx blends them, but with an
// override layer mixed in by its weight like a passthrough one. Rotations
// compose in the order given.
ufbx_vec3 blendLayers(const NodeLayers& driving, const ufbx_element& element, const char* name, double seconds,
                      ufbx_rotation_order order);

// A rotation blended through the layers of `anim` exactly as ufbx blends it,
// but in the order given: ufbx would evaluate the element's RotationOrder
// through `anim`, where a linked one would be followed again each time
// (through the wrong layers, when `anim` is a node's own run).
ufbx_vec3 blendRotationAsUfbx(const ufbx_anim& anim, const ufbx_element& element, double seconds,
                              ufbx_rotation_order order);

// The value of an end of links (links.ends()[index]): as ufbx evaluates the
// property under the whole stack, its own links left aside, from the layers
// gathered for it.
struct EndValue {
    ufbx_vec3 vector;
    long long integer;
};
EndValue endValue(std::uint32_t index, const PropertyLinks& links, const LayerRuns& plan, double seconds);

}  // namespace fbxscene
