// The properties of a node's transform that animation may drive: their
// names in the file, where the kit's transform keeps each, and the flags that
// say whether a property is animated or takes its value through a link.
#pragma once

#include "scene/FbxKit.h"

#include <ufbx.h>

namespace fbxscene {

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

}  // namespace fbxscene
