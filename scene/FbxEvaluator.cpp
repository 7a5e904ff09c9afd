// Node transforms at a time: the animated values of the transform
// properties (from ufbx, which blends the stack's layers and interpolates the
// keys), the node's transform chain with pivots, offsets and pre/post-rotation,
// and its inheritance from the parent.
#include "scene/FbxKit.h"

#include "scene/AnimationPlan.h"
#include "scene/PropertyLinks.h"
#include "scene/SceneFile.h"
#include "scene/TransformProperties.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using fbxscene::LayerRuns;
using fbxscene::NodeLayers;

namespace {

constexpr double kPi = 3.14159265358979323846;

glm::dvec3 vec(const double v[3])
{
    return glm::dvec3(v[0], v[1], v[2]);
}

glm::dmat4 translation(const glm::dvec3& t)
{
    return glm::translate(glm::dmat4(1.0), t);
}

glm::dmat4 axisRotation(int axis, double degrees)
{
    const double a = degrees * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    glm::dmat4 m(1.0);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i][i] = c;
    m[i][j] = s;
    m[j][i] = -s;
    m[j][j] = c;
    return m;
}

// Euler angles in degrees; the first axis of the order turns first.
glm::dmat4 eulerRotation(const glm::dvec3& degrees, int order)
{
    static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const int* axes = kAxes[order >= 0 && order < 6 ? order : 0];
    glm::dmat4 m(1.0);
    for (int k = 0; k < 3; ++k) m = axisRotation(axes[k], degrees[axes[k]]) * m;
    return m;
}

glm::dmat4 scaling(const glm::dvec3& s)
{
    return glm::scale(glm::dmat4(1.0), s);
}

KFbxXMatrix toKit(const glm::dmat4& m)
{
    // The kit's rows are the column-vector matrix's columns.
    KFbxXMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.Set(r, c, m[r][c]);
    return out;
}

// A node's local transform with the rotation and the scaling it is built of.
struct LocalTransform {
    glm::dmat4 whole{1.0};     // the whole chain
    glm::dmat4 rotation{1.0};  // Rpre * R * Rpost^-1
    glm::dmat4 scale{1.0};     // S
};

LocalTransform localTransform(const KFbxNodeTransform& t)
{
    const bool active = t.rotationActive;
    // Pre- and post-rotation always turn x, then y, then z.
    const glm::dmat4 pre = active ? eulerRotation(vec(t.preRotation), KFbxNodeTransform::eEulerXYZ) : glm::dmat4(1.0);
    const glm::dmat4 post = active ? eulerRotation(vec(t.postRotation), KFbxNodeTransform::eEulerXYZ) : glm::dmat4(1.0);
    const int order = active && t.rotationOrder != KFbxNodeTransform::eSphericXYZ ? t.rotationOrder
                                                                                  : KFbxNodeTransform::eEulerXYZ;
    LocalTransform p;
    p.rotation = pre * eulerRotation(vec(t.rotation), order) * glm::inverse(post);
    p.scale = scaling(vec(t.scaling));
    const glm::dvec3 rp = vec(t.rotationPivot), sp = vec(t.scalingPivot);
    p.whole = translation(vec(t.translation)) * translation(vec(t.rotationOffset)) * translation(rp) * p.rotation *
              translation(-rp) * translation(vec(t.scalingOffset)) * translation(sp) * p.scale * translation(-sp);
    return p;
}

// A global transform split into its rotation and its scaling (the sign of a
// mirroring goes into the scaling).
void decompose(const glm::dmat4& m, glm::dmat4& rotation, glm::dmat4& scale)
{
    glm::dvec3 s(glm::length(glm::dvec3(m[0])), glm::length(glm::dvec3(m[1])), glm::length(glm::dvec3(m[2])));
    if (glm::determinant(glm::dmat3(m)) < 0.0) s = -s;
    rotation = glm::dmat4(1.0);
    for (int c = 0; c < 3; ++c)
        if (s[c] != 0.0) rotation[c] = glm::dvec4(glm::dvec3(m[c]) / s[c], 0.0);
    scale = scaling(s);
}

// |v|^e with v's sign, as ufbx scales by layers.
double powAbs(double v, double e)
{
    if (e <= 0.0) return 1.0;
    if (e >= 1.0) return v;
    return (v < 0.0 ? -1.0 : 1.0) * std::pow(std::fabs(v), e);
}

// The layers' blend of one property, as ufbx blends them, but with an
// override layer mixed in by its weight like a passthrough one. Rotations
// compose in the order given.
ufbx_vec3 blendLayers(const NodeLayers& driving, const ufbx_element& element, const char* name, double seconds,
                      ufbx_rotation_order order)
{
    const ufbx_prop* own = ufbx_find_prop(&element.props, name);
    ufbx_vec3 result = {};
    if (own) result = own->value_vec3;
    for (std::size_t k = 0; k < driving.count; ++k) {
        const ufbx_anim_layer& layer = *driving.layers[k];
        const ufbx_anim_prop* driven = ufbx_find_anim_prop(&layer, &element, name);
        if (!driven) continue;
        const ufbx_vec3 value = ufbx_evaluate_anim_value_vec3(driven->anim_value, seconds);
        if (driving.places[k] == 0) {
            result = value;
            continue;
        }
        double weight = layer.weight;
        if (layer.weight_is_animated)
            if (const ufbx_anim_prop* w = ufbx_find_anim_prop(&layer, &layer.element, "Weight"))
                weight = std::clamp(ufbx_evaluate_anim_value_real(w->anim_value, seconds) / 100.0, 0.0, 1.0);
        const bool rotation = std::strcmp(name, "Lcl Rotation") == 0;
        const bool scale = std::strcmp(name, "Lcl Scaling") == 0;
        if (layer.additive) {
            if (layer.compose_scale && scale) {
                result.x *= powAbs(value.x, weight);
                result.y *= powAbs(value.y, weight);
                result.z *= powAbs(value.z, weight);
            } else if (layer.compose_rotation && rotation) {
                const ufbx_quat a = ufbx_euler_to_quat(result, order);
                const ufbx_quat b = ufbx_quat_slerp(ufbx_identity_quat, ufbx_euler_to_quat(value, order), weight);
                result = ufbx_quat_to_euler(ufbx_quat_mul(a, b), order);
            } else {
                result.x += value.x * weight;
                result.y += value.y * weight;
                result.z += value.z * weight;
            }
        } else if (layer.compose_rotation && rotation) {
            const ufbx_quat mixed =
                ufbx_quat_slerp(ufbx_euler_to_quat(result, order), ufbx_euler_to_quat(value, order), weight);
            result = ufbx_quat_to_euler(mixed, order);
        } else if (layer.compose_scale && scale) {
            auto mix = [weight](double a, double b) { return powAbs(a, 1.0 - weight) * powAbs(b, weight); };
            result.x = mix(result.x, value.x);
            result.y = mix(result.y, value.y);
            result.z = mix(result.z, value.z);
        } else {
            result.x = result.x * (1.0 - weight) + value.x * weight;
            result.y = result.y * (1.0 - weight) + value.y * weight;
            result.z = result.z * (1.0 - weight) + value.z * weight;
        }
    }
    return result;
}

// The rotation order a file's value names, as ufbx reads it: XYZ for any
// other value.
ufbx_rotation_order rotationOrder(long long value)
{
    return value >= 0 && value <= UFBX_ROTATION_ORDER_SPHERIC ? static_cast<ufbx_rotation_order>(value)
                                                              : UFBX_ROTATION_ORDER_XYZ;
}

// A real as ufbx makes an integer of it.
long long integerOf(double value)
{
    if (std::fabs(value) < 9.2e18) return static_cast<long long>(value);
    return value >= 0.0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

// A layer's weight at a time as ufbx takes it.
ufbx_real layerWeight(const ufbx_anim& anim, std::size_t place, double seconds)
{
    const ufbx_anim_layer& layer = *anim.layers.data[place];
    ufbx_real weight =
        place < anim.override_layer_weights.count ? anim.override_layer_weights.data[place] : layer.weight;
    if (layer.weight_is_animated && layer.blended) {
        // ufbx takes the layer's first animated property for its weight.
        const ufbx_anim_prop_list own = ufbx_find_anim_props(&layer, &layer.element);
        if (own.count > 0) {
            weight = ufbx_evaluate_anim_value_real(own.data[0].anim_value, seconds) / ufbx_real(100.0);
            if (weight < 0.0f) weight = 0.0f;
            if (weight > 0.99999f) weight = 1.0f;
        }
    }
    return weight;
}

// A layer's value blended over the ones before, as ufbx blends it; a
// rotation composes in the order order() gives, asked for only when needed.
template <class Order>
void combineAsUfbx(const ufbx_anim_layer& layer, ufbx_real weight, bool rotation, bool scaling, Order&& order,
                   ufbx_vec3& result, const ufbx_vec3& value)
{
    if (layer.additive) {
        if (layer.compose_scale && scaling) {
            result.x *= powAbs(value.x, weight);
            result.y *= powAbs(value.y, weight);
            result.z *= powAbs(value.z, weight);
        } else if (layer.compose_rotation && rotation) {
            const ufbx_rotation_order o = order();
            const ufbx_quat b = ufbx_quat_slerp(ufbx_identity_quat, ufbx_euler_to_quat(value, o), weight);
            result = ufbx_quat_to_euler(ufbx_quat_mul(ufbx_euler_to_quat(result, o), b), o);
        } else {
            result.x += value.x * weight;
            result.y += value.y * weight;
            result.z += value.z * weight;
        }
    } else if (layer.blended) {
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
        result = value;
    }
}

// A rotation blended through the layers of `anim` exactly as ufbx blends it,
// but in the order given: ufbx would evaluate the element's RotationOrder
// through `anim`, where a linked one would be followed again each time
// (through the wrong layers, when `anim` is a node's own run).
ufbx_vec3 blendRotationAsUfbx(const ufbx_anim& anim, const ufbx_element& element, double seconds,
                              ufbx_rotation_order order)
{
    const ufbx_prop* own = ufbx_find_prop(&element.props, "Lcl Rotation");
    if (!own) return ufbx_vec3{};
    ufbx_vec3 result = own->value_vec3;
    if (!(own->flags & (UFBX_PROP_FLAG_ANIMATED | UFBX_PROP_FLAG_CONNECTED))) return result;
    for (std::size_t place = 0; place < anim.layers.count; ++place) {
        const ufbx_anim_layer& layer = *anim.layers.data[place];
        const ufbx_anim_prop* driven = ufbx_find_anim_prop(&layer, &element, "Lcl Rotation");
        if (!driven) continue;
        const ufbx_vec3 value = ufbx_evaluate_anim_value_vec3(driven->anim_value, seconds);
        if (place == 0)
            result = value;
        else
            combineAsUfbx(layer, layerWeight(anim, place, seconds), true, false, [order] { return order; }, result,
                          value);
    }
    return result;
}

// The value of an end of links: as ufbx evaluates the property under the
// whole stack, its own links left aside, from the layers gathered for it.
struct EndValue {
    ufbx_vec3 vector;
    long long integer;
};

EndValue endValue(std::uint32_t index, const fbxscene::PropertyLinks& links, const LayerRuns& plan, double seconds)
{
    const fbxscene::PropertyLinks::End& end = links.ends()[index];
    if (!end.prop) return {ufbx_vec3{}, 0};
    if (!(end.prop->flags & (UFBX_PROP_FLAG_ANIMATED | UFBX_PROP_FLAG_CONNECTED)))
        return {end.prop->value_vec3, end.prop->value_int};
    ufbx_vec3 result = end.prop->value_vec3;
    bool ordered = false;
    ufbx_rotation_order order = UFBX_ROTATION_ORDER_XYZ;
    auto orderOf = [&] {
        if (!ordered) {
            order = end.order == fbxscene::PropertyLinks::kNoEnd
                        ? static_cast<ufbx_rotation_order>(end.staticOrder)
                        : rotationOrder(endValue(end.order, links, plan, seconds).integer);
            ordered = true;
        }
        return order;
    };
    const auto [first, last] = plan.drivingEnd(index);
    for (const LayerRuns::Driven* driven = first; driven != last; ++driven) {
        const ufbx_vec3 value = ufbx_evaluate_anim_value_vec3(driven->value, seconds);
        if (driven->place == 0) {
            result = value;
            continue;
        }
        const ufbx_anim_layer& layer = *plan.anim->layers.data[driven->place];
        combineAsUfbx(layer, layerWeight(*plan.anim, driven->place, seconds), end.rotation, end.scaling, orderOf,
                      result, value);
    }
    return {result, integerOf(result.x)};
}

// The work of taking a linked property's value: its links (a cycle's that
// ufbx would follow before it gives up) and the walks of the whole stack.
void countLink(const fbxscene::PropertyLinks::Link& link, const LayerRuns& plan, KFbxAnimEvaluator::Work& work)
{
    work.links += link.links;
    work.layers += link.walks * plan.whole.layers.count;
}

}  // namespace

KFbxAnimEvaluator::KFbxAnimEvaluator(const KFbxScene& scene) : scene_(scene) {}
KFbxAnimEvaluator::~KFbxAnimEvaluator() = default;

void KFbxAnimEvaluator::SetContext(KFbxAnimStack* stack)
{
    context_ = stack;
    plan_.reset();
    stamp_ = 0;
    work_ = Work();
}

const LayerRuns* KFbxAnimEvaluator::plan() const
{
    const ufbx_anim* anim = scene_.file && scene_.holds(context_) ? scene_.file->stack(context_->fileIndex) : nullptr;
    if (!anim) return nullptr;
    if (!plan_ || plan_->anim != anim) plan_ = std::make_unique<LayerRuns>(*anim, scene_.links.get());
    return plan_.get();
}

const KFbxAnimEvaluator::Answer* KFbxAnimEvaluator::known(const KFbxNode* node) const
{
    const std::size_t index = node->sceneIndex();
    if (index >= answers_.size()) return nullptr;
    const Answer& answer = answers_[index];
    return answer.node == node && answer.stamp == stamp_ ? &answer : nullptr;
}

void KFbxAnimEvaluator::remember(const KFbxNode* node, const double global[16], const double scaling[3]) const
{
    // A node of no scene, or of another one, is worked out each time.
    if (!scene_.holds(node)) return;
    const std::size_t index = node->sceneIndex();
    if (index >= answers_.size()) answers_.resize(scene_.nodeCount());
    Answer& answer = answers_[index];
    answer.node = node;
    answer.stamp = stamp_;
    std::memcpy(answer.global, global, sizeof answer.global);
    std::memcpy(answer.scaling, scaling, sizeof answer.scaling);
}

KFbxNodeTransform KFbxAnimEvaluator::GetNodeTransformAt(const KFbxNode* node, KTime time) const
{
    using fbxscene::PropertyLinks;
    KFbxNodeTransform t = node->transform;
    const ufbx_node* source = scene_.holds(node) && scene_.file ? scene_.file->node(node->fileIndex) : nullptr;
    const LayerRuns* layers = source ? plan() : nullptr;
    if (!layers) return t;
    // ufbx keeps key times in seconds, whatever unit the file counts in.
    const double seconds = time.GetSecondDouble();
    const ufbx_element& element = source->element;
    const LayerRuns::Run run = layers->runOf(*source);
    const NodeLayers driving = layers->driving(run);
    ufbx_anim only = layers->animOf(run);
    // A node no frame works out has no links resolved: ufbx follows them.
    const bool resolved = scene_.links && scene_.links->resolved(*source);
    if (!resolved) only.ignore_connections = false;
    const PropertyLinks::Span linked = resolved ? scene_.links->of(*source) : PropertyLinks::Span();

    // A linked rotation order is the end's, through the whole stack, where
    // the rotation is built and where layers compose it.
    const PropertyLinks::Link* orderLink = linked.find(fbxscene::kRotationOrderSlot);
    const bool orderLinked = orderLink && orderLink->end != PropertyLinks::kNoEnd;
    ufbx_rotation_order order = UFBX_ROTATION_ORDER_XYZ;
    if (orderLink) countLink(*orderLink, *layers, work_);
    if (orderLinked) {
        order = rotationOrder(endValue(orderLink->end, *scene_.links, *layers, seconds).integer);
        t.rotationOrder = order;
    } else if (run.weighted) {
        order = static_cast<ufbx_rotation_order>(
            std::clamp<long long>(ufbx_find_int(&element.props, "RotationOrder", 0), 0, UFBX_ROTATION_ORDER_SPHERIC));
    }

    for (std::uint8_t slot = 0; slot < fbxscene::kRotationOrderSlot; ++slot) {
        const fbxscene::TransformProperty& property = fbxscene::kTransformProperties[slot];
        const char* name = property.name;
        const ufbx_prop* own = ufbx_find_prop(&element.props, name);
        const PropertyLinks::Link* link = linked.find(slot);
        if (link) countLink(*link, *layers, work_);
        ufbx_vec3 animated;
        if (link && link->end != PropertyLinks::kNoEnd) {
            animated = endValue(link->end, *scene_.links, *layers, seconds).vector;
        } else if (!resolved && fbxscene::isLinked(own)) {
            work_.layers += layers->anim->layers.count;
            animated = ufbx_evaluate_prop(layers->anim, &element, name, seconds).value_vec3;
        } else if (!fbxscene::isAnimated(own)) {
            continue;
        } else {
            // The node's own layers, one rule for all its properties; a
            // property in a cycle of links blends its own animation.
            work_.layers += driving.count;
            if (run.weighted)
                animated = blendLayers(driving, element, name, seconds, order);
            else if (orderLinked && property.values == &KFbxNodeTransform::rotation)
                animated = blendRotationAsUfbx(only, element, seconds, order);
            else
                animated = ufbx_evaluate_prop(&only, &element, name, seconds).value_vec3;
        }
        double* values = t.*property.values;
        values[0] = animated.x;
        values[1] = animated.y;
        values[2] = animated.z;
    }
    return t;
}

KFbxXMatrix KFbxAnimEvaluator::GetNodeGlobalTransform(KFbxNode* node, KTime time, EPivotSet, bool, bool) const
{
    if (!node) return KFbxXMatrix();
    // Stamps are never reused, so no answer is taken for an earlier time.
    if (stamp_ == 0 || time != stampTime_) {
        stamp_ = ++lastStamp_;
        stampTime_ = time;
    }
    // Up to the nearest ancestor already worked out at this time (or the top
    // of the chain), then down from it; the scene's root stands at the origin.
    chain_.clear();
    const KFbxNode* top = node;
    const Answer* above = nullptr;
    for (; top->GetParent() && !(above = known(top)); top = top->GetParent()) chain_.push_back(top);
    glm::dmat4 global(1.0);
    // The animated scaling of the node above the one worked out next, when
    // that is no top of a chain.
    double aboveScaling[3] = {1.0, 1.0, 1.0};
    if (above) {
        std::memcpy(glm::value_ptr(global), above->global, sizeof above->global);
        std::memcpy(aboveScaling, above->scaling, sizeof aboveScaling);
    }
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        const KFbxNode* n = *it;
        ++work_.nodes;
        const KFbxNodeTransform t = GetNodeTransformAt(n, time);
        const LocalTransform local = localTransform(t);
        glm::dmat4 parentRotation, parentScale;
        decompose(global, parentRotation, parentScale);
        glm::dmat4 rotationScale;
        switch (t.inheritType) {
        case KFbxNodeTransform::eInheritRSrs:
            rotationScale = parentRotation * parentScale * local.rotation * local.scale;
            break;
        case KFbxNodeTransform::eInheritRrs: {
            // The parent's own scaling is not passed on; the parent was
            // worked out just before, at this time.
            KFbxNodeTransform parentOwn;
            if (n->GetParent()->GetParent())
                std::memcpy(parentOwn.scaling, aboveScaling, sizeof parentOwn.scaling);
            glm::dmat4 parentLocalScale = localTransform(parentOwn).scale;
            for (int c = 0; c < 3; ++c)
                if (parentLocalScale[c][c] == 0.0) parentLocalScale[c][c] = 1.0;
            rotationScale = parentRotation * local.rotation * parentScale * glm::inverse(parentLocalScale) * local.scale;
            break;
        }
        default:  // eInheritRrSs
            rotationScale = parentRotation * local.rotation * parentScale * local.scale;
            break;
        }
        // Translation: the local chain's whole offset, carried by the parent's transform.
        const glm::dvec4 origin = global * glm::dvec4(glm::dvec3(local.whole[3]), 1.0);
        global = rotationScale;
        global[3] = glm::dvec4(glm::dvec3(origin), 1.0);
        remember(n, glm::value_ptr(global), t.scaling);
        std::memcpy(aboveScaling, t.scaling, sizeof aboveScaling);
    }
    return toKit(global);
}
