/*
 * Keeps a first-person camera as a position plus yaw and pitch in degrees; viewMatrix derives the
 * look target from them on each call. Movement code saves the pose before a step and restores it
 * when the step collides, so savePose and restorePose act as a one-step undo.
 */
#include "app/Camera.h"

#include "app/Levels.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

// 3*pi/2 in single precision: the slides step along the axes of a camera
// looking along -z, whatever the real yaw.
constexpr double kSlideAngle = 4.71238899230957;

} // namespace

Camera::Camera()
    : position(0.0f, 0.0f, 0.0f, 0.0f),
      target(0.0f, 0.0f, 0.0f, 0.0f),
      up(0.0f, 0.0f, 0.0f, 0.0f),
      projection(1.0f),
      yaw(0.0f),
      pitch(0.0f),
      savedPosition(0.0f, 0.0f, 0.0f, 0.0f),
      savedYaw(0.0f),
      savedPitch(0.0f)
{
    reset();
}

void Camera::reset()
{
    savedPosition = glm::vec4(0.0f, 9.0f, 20.0f, 1.0f);
    position = savedPosition;
    target = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
    up = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
    yaw = savedYaw = 270.0f;
    pitch = savedPitch = 0.0f;
}

void Camera::addYaw(float d)
{
    yaw = yaw + d;
    // Wraps into [0, 360) for steps under a full turn: 350 + 20 gives 10.
    if (yaw >= 360.0f) yaw -= 360.0f;
    if (yaw < 0.0f) yaw += 360.0f;
}

void Camera::addPitch(float d)
{
    pitch = pitch + d;
    if (pitch >= 90.0f) pitch = 90.0f;
    if (pitch <= -90.0f) pitch = -90.0f;
}

void Camera::strafe(float d)
{
    // At yaw 270 the cosine is near 0 and the sine -1, so a positive d moves +x.
    const float a = toRadians(yaw);
    position.z = position.z + fcos(a) * d;
    position.x = position.x - fsin(a) * d;
}

void Camera::slideForward(float d)
{
    position.x = position.x + fcos(kSlideAngle) * d;
    position.z = position.z + fsin(kSlideAngle) * d;
}

void Camera::slideStrafe(float d)
{
    position.z = position.z + fcos(kSlideAngle) * d;
    position.x = position.x - fsin(kSlideAngle) * d;
}

glm::mat4 Camera::viewMatrix()
{
    const float ay = toRadians(yaw);
    const float ap = toRadians(pitch);
    // Overwrites target on every call: yaw 0 looks along +x, yaw 270 along -z.
    target.x = position.x + fcos(ay);
    target.y = position.y + fsin(ap);
    target.z = position.z + fsin(ay);
    return glm::lookAt(glm::vec3(position), glm::vec3(target), glm::vec3(up));
}

void Camera::savePose()
{
    savedPosition = position;
    savedYaw = yaw;
    savedPitch = pitch;
}

void Camera::restorePose()
{
    position = savedPosition;
    yaw = savedYaw;
    pitch = savedPitch;
}

void Camera::setLevelPose()
{
    // Other levels keep the current pose.
    switch (g_currentLevel) {
    case 0:
        position = glm::vec4(45.0f, 60.0f, 80.0f, 1.0f);
        yaw = 240.0f;
        pitch = -30.0f;
        break;
    case 1:
        position = glm::vec4(75.0f, 110.0f, 100.0f, 1.0f);
        yaw = 230.0f;
        pitch = -40.0f;
        break;
    default:
        break;
    }
}

int Camera::yawQuadrant() const
{
    // Half a degree either side of each axis returns 0, which skips the wall slide; yaw 200 gives
    // 1, 300 gives 2, 135 gives 3.
    if (yaw > 180.5f && yaw < 269.5f) return 1;
    if (yaw > 270.5f && yaw < 359.5f) return 2;
    if (yaw > 0.5f && yaw < 89.5f) return 4;
    if (yaw > 90.5f && yaw < 179.5f) return 3;
    return 0;
}
