// The player's eye: position, yaw and pitch in degrees, and one saved pose.
#pragma once

#include <glm/glm.hpp>

#include <cmath>

// Degrees to radians: the single-precision value of pi over 180, as a double.
constexpr double kDegToRad = 0.017453293005625408;

// An angle in degrees turned into radians, rounded to single precision first.
inline float toRadians(float degrees)
{
    return static_cast<float>(degrees * kDegToRad);
}

// Cosine and sine taken in double precision and rounded to single. The float
// overloads are a unit in the last place off for about one angle in eighty,
// which would make steps depend on which overload a call happens to pick.
inline float fcos(double radians) { return static_cast<float>(std::cos(radians)); }
inline float fsin(double radians) { return static_cast<float>(std::sin(radians)); }

class Camera {
public:
    Camera();

    void reset();
    void addYaw(float d);
    void addPitch(float d);
    void strafe(float d);
    void slideForward(float d);
    void slideStrafe(float d);
    glm::mat4 viewMatrix();
    void savePose();
    void restorePose();
    void setLevelPose();
    int yawQuadrant() const;

    glm::vec4 position;
    glm::vec4 target;
    glm::vec4 up;
    glm::mat4 projection;
    float yaw;
    float pitch;
    glm::vec4 savedPosition;
    float savedYaw;
    float savedPitch;
};
