/*
 * Hands each new Mesh the next picking colour from one counter shared by the whole process, and
 * turns a decoded RGBA image into a GL texture bound on return, with mipmaps when asked for.
 */
#include "scene/Mesh.h"

#include <GL/glu.h>

float g_pickColor[3] = {1.0f, 0.0f, 0.0f};

void nextPickColor(float color[3])
{
    color[0] = g_pickColor[0];
    color[1] = g_pickColor[1];
    color[2] = g_pickColor[2];
    // Red carries into green past 255: after (255, 0, 0) red becomes 256, so it resets to 0 and
    // green goes up, giving (0, 1, 0).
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

GLuint uploadTexture(const TextureImage& image, bool mipmaps)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    if (mipmaps)
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                          image.pixels);
    return texture;
}
