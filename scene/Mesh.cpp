#include "scene/Mesh.h"

float g_pickColor[3] = {1.0f, 0.0f, 0.0f};

void nextPickColor(float color[3])
{
    color[0] = g_pickColor[0];
    color[1] = g_pickColor[1];
    color[2] = g_pickColor[2];
    g_pickColor[0] += 1.0f;
    if (g_pickColor[0] > 255.0f) {
        g_pickColor[0] = 0.0f;
        g_pickColor[1] += 1.0f;
        if (g_pickColor[1] > 255.0f) {
            g_pickColor[1] = 0.0f;
            g_pickColor[2] += 1.0f;
        }
    }
}

Mesh::Mesh() : modelMatrix(1.0f)
{
    nextPickColor(pickColor);
}
