// Node transforms at a time: the animated values of the transform
// properties (each through the blend its node's layers or its link call for,
// scene/LayerBlend.h), the node's transform chain with pivots, offsets and
// pre/post-rotation, and its inheritance from the parent, each node worked
// out once a time.
#include "scene/FbxKit.h"

#include "scene/AnimationPlan.h"
#include "scene/LayerBlend.h"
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
#include <vector>

using fbxscene::LayerRuns;
using fbxscene::NodeLayers;
using fbxscene::blendLayers;
using fbxscene::blendRotationAsUfbx;
using fbxscene::endValue;
using fbxscene::rotationOrder;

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
