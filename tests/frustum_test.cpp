#include "render/Frustum.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace {

// The camera projection of a 90 degree, square view from near 1 to far 100,
// written out so that its side planes are exactly x = ±z and y = ±z. The camera
// sits at the origin looking along -z.
glm::mat4 knownProjection()
{
    glm::mat4 p(0.0f);
    p[0][0] = 1.0f;
    p[1][1] = 1.0f;
    p[2][2] = -101.0f / 99.0f;
    p[2][3] = -1.0f;
    p[3][2] = -200.0f / 99.0f;
    return p;
}

struct BoxCase {
    const char* what;
    glm::vec3 min, max;
    glm::vec3 modelOffset;  // the mesh's model matrix is this translation
    bool outside;
    int classification;  // 0 inside, 1 outside, 2 intersecting
};

TEST(FrustumTest, BoxesAgainstAKnownCamera)
{
    const BoxCase cases[] = {
        {"wholly behind the camera", {-1, -1, 5}, {1, 1, 8}, {0, 0, 0}, true, 1},
        {"behind the camera through its model matrix", {-1, -1, -1}, {1, 1, 1}, {0, 0, 50}, true, 1},
        {"in front through its model matrix", {-1, -1, -1}, {1, 1, 1}, {0, 0, -50}, false, 0},
        {"wholly inside", {-1, -1, -20}, {1, 1, -10}, {0, 0, 0}, false, 0},
        {"beyond the far plane", {-1, -1, -300}, {1, 1, -200}, {0, 0, 0}, true, 1},
        {"off to the left", {-80, -1, -20}, {-30, 1, -10}, {0, 0, 0}, true, 1},
        {"straddling the far plane", {-1, -1, -150}, {1, 1, -50}, {0, 0, 0}, false, 2},
        {"straddling the left plane", {-20, -1, -10}, {0, 1, -5}, {0, 0, 0}, false, 2},
        {"around the camera", {-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, false, 2},
        // Outside beyond the far-left edge, yet every plane has a corner in front of it.
        {"beyond the far-left edge", {-130, -1, -130}, {-105, 1, -90}, {0, 0, 0}, false, 2},
        // Every corner behind the left plane x = z except two lying exactly on it.
        {"corner on the left plane", {-5, -1, -2}, {-2, 1, -1}, {0, 0, 0}, false, 2},
        {"corner just behind the left plane", {-5, -1, -2}, {-2.001f, 1, -1}, {0, 0, 0}, true, 1},
        {"point inside", {0.5f, 0.5f, -10}, {0.5f, 0.5f, -10}, {0, 0, 0}, false, 0},
        {"point behind the camera", {0, 0, 10}, {0, 0, 10}, {0, 0, 0}, true, 1},
        {"point above the view", {0, 30, -10}, {0, 30, -10}, {0, 0, 0}, true, 1},
    };
    const glm::mat4 view(1.0f);
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::mat4 clip = knownProjection() * view * glm::translate(glm::mat4(1.0f), c.modelOffset);
        Frustum frustum;
        EXPECT_EQ(c.outside, frustum.isBoxOutside(c.min.x, c.min.y, c.min.z, c.max.x, c.max.y,
                                                  c.max.z, clip));
        EXPECT_EQ(c.classification, frustum.classifyCorners());
    }
}

TEST(FrustumTest, PlanesAreTheViewVolumeBoundsAsDistances)
{
    // A real camera: placed off the origin and turned, with glm's projection.
    const glm::mat4 clip = glm::perspective(glm::radians(45.0f), 4.0f / 3.0f, 1.0f, 5000.0f) *
                           glm::lookAt(glm::vec3(10, 5, 20), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
    Frustum frustum;
    frustum.extractPlanes(clip);
    const glm::vec3 eye(10, 5, 20);
    const glm::vec3 forward = glm::normalize(glm::vec3(0, 1, 0) - eye);
    const char* names[6] = {"near", "far", "bottom", "top", "left", "right"};
    for (int p = 0; p < 6; ++p) {
        SCOPED_TRACE(names[p]);
        const float* plane = frustum.planes[p];
        EXPECT_NEAR(1.0f, std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]),
                    1e-5f);
        // A point straight ahead is in front of every plane.
        const glm::vec3 ahead = eye + forward * 100.0f;
        EXPECT_GT(plane[0] * ahead.x + plane[1] * ahead.y + plane[2] * ahead.z + plane[3], 0.0f);
    }
    // The near plane lies one unit ahead of the eye: its distance there is 0,
    // and the eye itself is one unit behind it.
    const glm::vec3 onNear = eye + forward;
    const float* near = frustum.planes[0];
    EXPECT_NEAR(0.0f, near[0] * onNear.x + near[1] * onNear.y + near[2] * onNear.z + near[3], 1e-3f);
    EXPECT_NEAR(-1.0f, near[0] * eye.x + near[1] * eye.y + near[2] * eye.z + near[3], 1e-3f);
}

TEST(FrustumTest, EachTestRebuildsCornersAndPlanes)
{
    const glm::mat4 clip = knownProjection();
    Frustum frustum;
    EXPECT_TRUE(frustum.isBoxOutside(-1, -1, 5, 1, 1, 8, clip));
    EXPECT_FALSE(frustum.isBoxOutside(-1, -1, -20, 1, 1, -10, clip));
    // Corners follow the numbering: face at ymin, then face at ymax.
    const float expected[8][4] = {
        {-1, -1, -20, 1}, {-1, -1, -10, 1}, {1, -1, -10, 1}, {1, -1, -20, 1},
        {-1, 1, -20, 1},  {-1, 1, -10, 1},  {1, 1, -10, 1},  {1, 1, -20, 1},
    };
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(expected[i][k], frustum.corners[i][k]) << i << "," << k;
}

} // namespace
