/*
 * Blends the animation layers of one FBX property at a time by ufbx's rules. The stack's first
 * layer replaces the property's own value, and each later layer adds, blends or overrides through
 * combine. Its weight comes from layerWeight, or in blendLayers from the layer's own "Weight"
 * property. The three public functions differ in where the layers come from (a NodeLayers list,
 * every layer of a ufbx_anim, or a LayerRuns range for one end) and in whether an override layer
 * replaces or mixes. A rotation order is either passed in or, in endValue, worked out once per
 * call, possibly by evaluating another end.
 */
#include "scene/LayerBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fbxscene {

namespace {

// |v|^e with v's sign, as ufbx scales by layers.
double powAbs(double v, double e)
{
    // Weight 0 gives a factor of 1, so a muted layer leaves a scale unchanged, and weight 1
    // returns v itself, sign included. Between them, for example, v = -4 and e = 0.5 give -2.
    if (e <= 0.0) return 1.0;
    if (e >= 1.0) return v;
    return (v < 0.0 ? -1.0 : 1.0) * std::pow(std::fabs(v), e);
}

// A real as ufbx makes an integer of it.
long long integerOf(double value)
{
    // Values past about the long long range saturate instead of overflowing the cast; NaN fails
    // the comparison and ends as the minimum.
    if (std::fabs(value) < 9.2e18) return static_cast<long long>(value);
    return value >= 0.0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

// A layer's weight at a time as ufbx takes it.
ufbx_real layerWeight(const ufbx_anim& anim, std::size_t place, double seconds)
{
    const ufbx_anim_layer& layer = *anim.layers.data[place];
    // An override weight given for this place in the stack wins over the layer's own; places past
    // the overrides' count use the layer weight.
    ufbx_real weight =
        place < anim.override_layer_weights.count ? anim.override_layer_weights.data[place] : layer.weight;
    if (layer.weight_is_animated && layer.blended) {
        // ufbx takes the layer's first animated property for its weight.
        const ufbx_anim_prop_list own = ufbx_find_anim_props(&layer, &layer.element);
        // The animated value is a percent: 50 becomes 0.5. Below 0 clamps to 0, and anything above
        // 0.99999 snaps to exactly 1.
        if (own.count > 0) {
            weight = ufbx_evaluate_anim_value_real(own.data[0].anim_value, seconds) / ufbx_real(100.0);
            if (weight < 0.0f) weight = 0.0f;
            if (weight > 0.99999f) weight = 1.0f;
        }
    }
    return weight;
}

// How a layer that neither adds nor blends (an override) is taken: whole, as
// ufbx takes it, or mixed in by its weight, as the kit mixes it.
enum class Override { Whole, ByWeight };

// A layer's value blended over the ones before, as ufbx blends it, an
// override layer as overrideLayer says; a rotation composes in the order
// order() gives, asked for only when needed.
template <class Order>
void combine(const ufbx_anim_layer& layer, ufbx_real weight, bool rotation, bool scaling, Order&& order,
             ufbx_vec3& result, const ufbx_vec3& value, Override overrideLayer = Override::Whole)
{
    // For an additive layer, scale multiplies by value^weight, and a rotation composes, after the
    // current result, a quaternion slerped from identity toward value by weight. Anything else
    // adds value*weight: result 2, value 3 and weight 0.5 give 3.5.
    if (layer.additive) {
        if (layer.compose_scale && scaling) {
            result.x *= powAbs(value.x, weight);
            result.y *= powAbs(value.y, weight);
            result.z *= powAbs(value.z, weight);
        } else if (layer.compose_rotation && rotation) {
            // order() is called only in the two rotation branches, so a lazy order is worked out
            // only when a rotation actually composes.
            const ufbx_rotation_order o = order();
            const ufbx_quat b = ufbx_quat_slerp(ufbx_identity_quat, ufbx_euler_to_quat(value, o), weight);
            result = ufbx_quat_to_euler(ufbx_quat_mul(ufbx_euler_to_quat(result, o), b), o);
        } else {
            result.x += value.x * weight;
            result.y += value.y * weight;
            result.z += value.z * weight;
        }
    } else if (layer.blended || overrideLayer == Override::ByWeight) {
        // For a blended layer, scale mixes geometrically, rotation by slerp and anything else
        // linearly: result 2, value 4 and weight 0.25 give 2*0.75 + 4*0.25 = 2.5.
        const ufbx_real rest = 1.0f - weight;
        if (layer.compose_scale && scaling) {
            result.x = powAbs(result.x, rest) * powAbs(value.x, weight);
            result.y = powAbs(result.y, rest) * powAbs(value.y, weight);
            result.z = powAbs(result.z, rest) * powAbs(value.z, weight);
        } else if (layer.compose_rotation && rotation) {
            const ufbx_rotation_order o = order();
            result = ufbx_quat_to_euler(
                ufbx_quat_slerp(ufbx_euler_to_quat(result, o), ufbx_euler_to_quat(value, o), weight), o);
        } else {
            result.x = result.x * rest + value.x * weight;
            result.y = result.y * rest + value.y * weight;
            result.z = result.z * rest + value.z * weight;
        }
    } else {
        // An override taken whole replaces the result outright, whatever its weight.
        result = value;
    }
}

}  // namespace

ufbx_rotation_order rotationOrder(long long value)
{
    // Values 0 through UFBX_ROTATION_ORDER_SPHERIC map directly; negative or larger values fall
    // back to XYZ.
    return value >= 0 && value <= UFBX_ROTATION_ORDER_SPHERIC ? static_cast<ufbx_rotation_order>(value)
                                                              : UFBX_ROTATION_ORDER_XYZ;
}

ufbx_vec3 blendLayers(const NodeLayers& driving, const ufbx_element& element, const char* name, double seconds,
                      ufbx_rotation_order order)
{
    const ufbx_prop* own = ufbx_find_prop(&element.props, name);
    ufbx_vec3 result = {};
    // Without the property on the element, the blend starts from zero.
    if (own) result = own->value_vec3;
    const bool rotation = std::strcmp(name, "Lcl Rotation") == 0;
    const bool scaling = std::strcmp(name, "Lcl Scaling") == 0;
    for (std::size_t k = 0; k < driving.count; ++k) {
        const ufbx_anim_layer& layer = *driving.layers[k];
        const ufbx_anim_prop* driven = ufbx_find_anim_prop(&layer, &element, name);
        if (!driven) continue;
        const ufbx_vec3 value = ufbx_evaluate_anim_value_vec3(driven->anim_value, seconds);
        // The stack's first layer replaces rather than blends.
        if (driving.places[k] == 0) {
            result = value;
            continue;
        }
        // Unlike layerWeight, this ignores override weights and the blended flag, reads the
        // layer's "Weight" property by name, and clamps it to [0, 1] with no snapping near 1.
        double weight = layer.weight;
        if (layer.weight_is_animated)
            if (const ufbx_anim_prop* w = ufbx_find_anim_prop(&layer, &layer.element, "Weight"))
                weight = std::clamp(ufbx_evaluate_anim_value_real(w->anim_value, seconds) / 100.0, 0.0, 1.0);
        // ByWeight makes an override layer below full weight mix in rather than replace.
        combine(layer, weight, rotation, scaling, [order] { return order; }, result, value, Override::ByWeight);
    }
    return result;
}

ufbx_vec3 blendRotationAsUfbx(const ufbx_anim& anim, const ufbx_element& element, double seconds,
                              ufbx_rotation_order order)
{
    const ufbx_prop* own = ufbx_find_prop(&element.props, "Lcl Rotation");
    if (!own) return ufbx_vec3{};
    ufbx_vec3 result = own->value_vec3;
    // A property neither animated nor connected keeps its static value without walking the layers.
    if (!(own->flags & (UFBX_PROP_FLAG_ANIMATED | UFBX_PROP_FLAG_CONNECTED))) return result;
    for (std::size_t place = 0; place < anim.layers.count; ++place) {
        const ufbx_anim_layer& layer = *anim.layers.data[place];
        const ufbx_anim_prop* driven = ufbx_find_anim_prop(&layer, &element, "Lcl Rotation");
        if (!driven) continue;
        const ufbx_vec3 value = ufbx_evaluate_anim_value_vec3(driven->anim_value, seconds);
        // Place 0 replaces; every later layer combines with ufbx's weight, taken as a rotation
        // only.
        if (place == 0)
            result = value;
        else
            combine(layer, layerWeight(anim, place, seconds), true, false, [order] { return order; }, result, value);
    }
    return result;
}

EndValue endValue(std::uint32_t index, const PropertyLinks& links, const LayerRuns& plan, double seconds)
{
    const PropertyLinks::End& end = links.ends()[index];
    // An end with no property yields a zero vector and integer 0.
    if (!end.prop) return {ufbx_vec3{}, 0};
    if (!(end.prop->flags & (UFBX_PROP_FLAG_ANIMATED | UFBX_PROP_FLAG_CONNECTED)))
        return {end.prop->value_vec3, end.prop->value_int};
    ufbx_vec3 result = end.prop->value_vec3;
    bool ordered = false;
    ufbx_rotation_order order = UFBX_ROTATION_ORDER_XYZ;
    // The order is resolved on first use only: from the end's static order, or by evaluating the
    // linked order end and mapping its integer through rotationOrder. ordered caches it for the
    // rest of this call.
    auto orderOf = [&] {
        if (!ordered) {
            order = end.order == PropertyLinks::kNoEnd
                        ? static_cast<ufbx_rotation_order>(end.staticOrder)
                        : rotationOrder(endValue(end.order, links, plan, seconds).integer);
            ordered = true;
        }
        return order;
    };
    // The Driven entries for this end, each carrying its layer's place in the stack and its anim
    // value.
    const auto [first, last] = plan.drivingEnd(index);
    for (const LayerRuns::Driven* driven = first; driven != last; ++driven) {
        const ufbx_vec3 value = ufbx_evaluate_anim_value_vec3(driven->value, seconds);
        if (driven->place == 0) {
            result = value;
            continue;
        }
        const ufbx_anim_layer& layer = *plan.anim->layers.data[driven->place];
        combine(layer, layerWeight(*plan.anim, driven->place, seconds), end.rotation, end.scaling, orderOf, result,
                value);
    }
    // The integer is the blended x truncated toward zero, so 2.7 gives 2, saturating at the long
    // long limits.
    return {result, integerOf(result.x)};
}

}  // namespace fbxscene
