// Conservative view-volume test for a mesh's bounding box.
#pragma once

#include <glm/glm.hpp>

class Frustum {
public:
    Frustum();

    // True only when all eight corners of the box (in the mesh's own
    // coordinates) lie behind one and the same plane of the view volume that
    // clip = projection * view * model describes.
    bool isBoxOutside(float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                      glm::mat4 clip);
    // Near, far, bottom, top, left, right, each normalised so a·x+b·y+c·z+d is a distance.
    void extractPlanes(glm::mat4 clip);
    // 0 inside, 1 outside, 2 intersecting.
    int classifyCorners();

    float planes[6][4];
    float corners[8][4];
};
