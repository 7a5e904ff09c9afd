#include "scene/Mesh.h"

#include <IL/il.h>

#include <iostream>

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

TextureImage* loadImageFile(const std::string& path, KFbxTexture* source)
{
    ilEnable(IL_ORIGIN_SET);
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    if (!ilLoadImage(path.c_str())) {
        std::cout << "Could not load: " << path << std::endl;
        return nullptr;
    }
    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    auto* pixels = new unsigned char[static_cast<size_t>(width) * static_cast<size_t>(height) * 4];
    ilCopyPixels(0, 0, 0, width, height, 1, IL_RGBA, IL_UNSIGNED_BYTE, pixels);

    auto* image = new TextureImage();
    image->width = width;
    image->height = height;
    image->pixels = pixels;
    image->source = source;
    return image;
}

TextureImage* loadImageData(const unsigned char* data, size_t size, const std::string& name, KFbxTexture* source)
{
    ilEnable(IL_ORIGIN_SET);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (!ilLoadL(IL_TYPE_UNKNOWN, data, static_cast<ILuint>(size))) {
        std::cout << "Could not load: " << name << std::endl;
        return nullptr;
    }
    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    auto* pixels = new unsigned char[static_cast<size_t>(width) * static_cast<size_t>(height) * 4];
    ilCopyPixels(0, 0, 0, width, height, 1, IL_RGBA, IL_UNSIGNED_BYTE, pixels);
    auto* out = new TextureImage();
    out->width = width;
    out->height = height;
    out->pixels = pixels;
    out->source = source;
    return out;
}
