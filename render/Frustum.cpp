#include "render/Frustum.h"

#include <cmath>

Frustum::Frustum()
{
    for (auto& plane : planes)
        for (float& v : plane) v = 0.0f;
    for (auto& corner : corners)
        for (float& v : corner) v = 0.0f;
}

bool Frustum::isBoxOutside(float minX, float minY, float minZ, float maxX, float maxY,
                           float maxZ, glm::mat4 clip)
{
    // Face at ymin, then face at ymax, each walked along its edges.
    const float box[8][3] = {
        {minX, minY, minZ}, {minX, minY, maxZ}, {maxX, minY, maxZ}, {maxX, minY, minZ},
        {minX, maxY, minZ}, {minX, maxY, maxZ}, {maxX, maxY, maxZ}, {maxX, maxY, minZ},
    };
    for (int i = 0; i < 8; ++i) {
        corners[i][0] = box[i][0];
        corners[i][1] = box[i][1];
        corners[i][2] = box[i][2];
        corners[i][3] = 1.0f;
    }
    // The corners stay in the mesh's own space: planes taken from the rows of
    // the clip matrix bound the view volume in exactly that space.
    extractPlanes(clip);
    return classifyCorners() == 1;
}

void Frustum::extractPlanes(glm::mat4 clip)
{
    // Row i of the matrix (glm is column-major): its dot product with a point
    // gives the point's clip coordinate i.
    glm::vec4 k[4];
    for (int i = 0; i < 4; ++i) k[i] = glm::vec4(clip[0][i], clip[1][i], clip[2][i], clip[3][i]);
    const glm::vec4 coefficients[6] = {
        k[3] + k[2], k[3] - k[2], k[3] + k[1], k[3] - k[1], k[3] + k[0], k[3] - k[0],
    };
    for (int p = 0; p < 6; ++p) {
        const glm::vec4& c = coefficients[p];
        const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        const float inverse = 1.0f / length;
        planes[p][0] = c.x * inverse;
        planes[p][1] = c.y * inverse;
        planes[p][2] = c.z * inverse;
        planes[p][3] = c.w / length;
    }
}

int Frustum::classifyCorners()
{
    int result = 0;
    for (const auto& plane : planes) {
        int in = 0, out = 0;
        for (int i = 0; i < 8 && !(in > 0 && out > 0); ++i) {
            const float distance = plane[0] * corners[i][0] + plane[1] * corners[i][1] +
                                   plane[2] * corners[i][2] + plane[3];
            // Anything not below zero counts as in front, NaN included.
            if (distance < 0.0f)
                ++out;
            else
                ++in;
        }
        if (in == 0) return 1;
        if (out > 0) result = 2;
    }
    return result;
}
