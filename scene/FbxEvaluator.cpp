// Node transforms at a time: animation curves, the node's transform chain
// with pivots, offsets and pre/post-rotation, and its inheritance from the
// parent.
#include "scene/FbxKit.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

struct Parts {
    glm::dmat4 local{1.0};     // the whole chain
    glm::dmat4 rotation{1.0};  // Rpre * R * Rpost^-1
    glm::dmat4 scale{1.0};     // S
};

Parts localParts(const KFbxNodeTransform& t)
{
    const bool active = t.rotationActive;
    // Pre- and post-rotation always turn x, then y, then z.
    const glm::dmat4 pre = active ? eulerRotation(vec(t.preRotation), KFbxNodeTransform::eEulerXYZ) : glm::dmat4(1.0);
    const glm::dmat4 post = active ? eulerRotation(vec(t.postRotation), KFbxNodeTransform::eEulerXYZ) : glm::dmat4(1.0);
    const int order = active && t.rotationOrder != KFbxNodeTransform::eSphericXYZ ? t.rotationOrder
                                                                                  : KFbxNodeTransform::eEulerXYZ;
    Parts p;
    p.rotation = pre * eulerRotation(vec(t.rotation), order) * glm::inverse(post);
    p.scale = scaling(vec(t.scaling));
    const glm::dvec3 rp = vec(t.rotationPivot), sp = vec(t.scalingPivot);
    p.local = translation(vec(t.translation)) * translation(vec(t.rotationOffset)) * translation(rp) * p.rotation *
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

}  // namespace

float KFbxAnimCurve::Evaluate(KTime time) const
{
    if (keys.empty()) return 0.0f;
    const long long t = time.Get();
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // The last key at or before t; the one after it is later than t.
    auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                  [](long long at, const Key& key) { return at < key.time; });
    const Key& a = *(after - 1);
    const Key& b = *after;
    // In doubles: the keys of a damaged file may lie further apart than 64 bits count.
    const double span = static_cast<double>(b.time) - static_cast<double>(a.time);
    const double u = (static_cast<double>(t) - static_cast<double>(a.time)) / span;

    if (a.flags & eInterpolationConstant) return (a.flags & eConstantNext) ? b.value : a.value;
    if (!(a.flags & eInterpolationCubic))
        return toSingle(a.value + (static_cast<double>(b.value) - a.value) * u);

    // Cubic: a Bezier segment whose inner points lie along the slopes (value
    // units a second) at the tangent weights (a third of the span unless weighted).
    const double seconds = span / static_cast<double>(KTime::kTicksPerSecond);
    auto weight = [](const Key& key, bool right) {
        const bool weighted = right ? (key.flags & eWeightedRight) : (key.flags & eWeightedNextLeft);
        if (!weighted) return 1.0 / 3.0;
        unsigned packed = 0;
        float stored = key.data[2];
        static_assert(sizeof packed == sizeof stored, "packed weights are 32 bits");
        std::memcpy(&packed, &stored, sizeof packed);
        const unsigned w = right ? (packed & 0xFFFFu) : (packed >> 16);
        return std::clamp(w / 9999.0, 0.0, 1.0);
    };
    double rightSlope = a.data[0], leftSlope = a.data[1];
    if (a.flags & eTangentTCB) {
        // Tension, continuity and bias are not slopes; take the chord.
        rightSlope = leftSlope = (b.value - a.value) / seconds;
    }
    const double w1 = weight(a, true), w2 = weight(a, false);
    const double v0 = a.value, v3 = b.value;
    const double v1 = v0 + rightSlope * w1 * seconds;
    const double v2 = v3 - leftSlope * w2 * seconds;
    // Time along the segment: x(s) = 3(1-s)^2 s w1 + 3(1-s) s^2 (1-w2) + s^3;
    // find s with x(s) = u (x rises monotonically for weights in 0..1).
    double s = u;
    if (w1 != 1.0 / 3.0 || w2 != 1.0 / 3.0) {
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 60; ++i) {
            const double m = 0.5 * (lo + hi);
            const double x = 3 * (1 - m) * (1 - m) * m * w1 + 3 * (1 - m) * m * m * (1 - w2) + m * m * m;
            (x < u ? lo : hi) = m;
        }
        s = 0.5 * (lo + hi);
    }
    const double r = 1.0 - s;
    return toSingle(r * r * r * v0 + 3 * r * r * s * v1 + 3 * r * s * s * v2 + s * s * s * v3);
}

double KFbxAnimCurveNode::channelValue(int component, KTime time) const
{
    if (component < 0 || component > 2) return 0.0;
    const KFbxAnimCurve* curve = curves[component];
    return curve && curve->KeyGetCount() > 0 ? curve->Evaluate(time) : values[component];
}

const KFbxAnimCurveNode* KFbxAnimStack::curveNode(const KFbxNode* node, KFbxNodeChannel channel) const
{
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        auto found = (*layer)->curveNodes.find({node, channel});
        if (found != (*layer)->curveNodes.end()) return found->second;
    }
    return nullptr;
}

KFbxNodeTransform KFbxAnimEvaluator::GetNodeTransformAt(const KFbxNode* node, KTime time) const
{
    KFbxNodeTransform t = node->transform;
    if (!context_) return t;
    const std::pair<KFbxNodeChannel, double*> channels[] = {
        {KFbxNodeChannel::Translation, t.translation},
        {KFbxNodeChannel::Rotation, t.rotation},
        {KFbxNodeChannel::Scaling, t.scaling},
        {KFbxNodeChannel::RotationOffset, t.rotationOffset},
        {KFbxNodeChannel::RotationPivot, t.rotationPivot},
        {KFbxNodeChannel::ScalingOffset, t.scalingOffset},
        {KFbxNodeChannel::ScalingPivot, t.scalingPivot},
        {KFbxNodeChannel::PreRotation, t.preRotation},
        {KFbxNodeChannel::PostRotation, t.postRotation},
    };
    for (const auto& [channel, values] : channels) {
        const KFbxAnimCurveNode* curves = context_->curveNode(node, channel);
        if (!curves) continue;
        for (int i = 0; i < 3; ++i) values[i] = curves->channelValue(i, time);
    }
    return t;
}

KFbxXMatrix KFbxAnimEvaluator::GetNodeLocalTransform(KFbxNode* node, KTime time) const
{
    if (!node) return KFbxXMatrix();
    return toKit(localParts(GetNodeTransformAt(node, time)).local);
}

KFbxXMatrix KFbxAnimEvaluator::GetNodeGlobalTransform(KFbxNode* node, KTime time, EPivotSet, bool, bool) const
{
    if (!node) return KFbxXMatrix();
    // From the top of the chain down; the scene's root stands at the origin.
    std::vector<const KFbxNode*> chain;
    for (const KFbxNode* n = node; n && n->GetParent(); n = n->GetParent()) chain.push_back(n);
    glm::dmat4 global(1.0);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const KFbxNodeTransform t = GetNodeTransformAt(*it, time);
        const Parts local = localParts(t);
        glm::dmat4 parentRotation, parentScale;
        decompose(global, parentRotation, parentScale);
        glm::dmat4 rotationScale;
        switch (t.inheritType) {
        case KFbxNodeTransform::eInheritRSrs:
            rotationScale = parentRotation * parentScale * local.rotation * local.scale;
            break;
        case KFbxNodeTransform::eInheritRrs: {
            // The parent's own scaling is not passed on.
            const KFbxNodeTransform parentOwn =
                (*it)->GetParent()->GetParent() ? GetNodeTransformAt((*it)->GetParent(), time) : KFbxNodeTransform();
            glm::dmat4 parentLocalScale = localParts(parentOwn).scale;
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
        const glm::dvec4 origin = global * glm::dvec4(glm::dvec3(local.local[3]), 1.0);
        global = rotationScale;
        global[3] = glm::dvec4(glm::dvec3(origin), 1.0);
    }
    return toKit(global);
}
