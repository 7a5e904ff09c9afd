#include "scene/Mesh.h"

#include "image/DevilDecoder.h"
#include "image/ImageFile.h"
#include "image/ImageHeader.h"
#include "scene/TextureMemory.h"

#include <GL/glu.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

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

namespace {

// The longest texture side the current GL context takes, or a common one when
// no context is current (nothing is uploaded then).
std::uint32_t maxTextureSide()
{
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? static_cast<std::uint32_t>(side) : kFallbackMaxTextureSize;
}

TextureImage* refuse(const std::string& name)
{
    std::cout << "Could not load: " << name << std::endl;
    return nullptr;
}

} // namespace

TextureImage* loadImageData(const unsigned char* data, size_t size, const std::string& name, KFbxTexture* source,
                            TextureMemory* memory)
{
    // The header decides before DevIL sees a byte: its decoders trust the
    // sizes a file declares.
    const ImageHeader header = checkImage(data, size, name, maxTextureSide());
    if (header.problem) return refuse(name);
    // A spare row after the picture: gluBuild2DMipmaps, scaling a height up to
    // the next power of two, reads a few bytes past the last row.
    const size_t bytes = static_cast<size_t>(header.width) * static_cast<size_t>(header.height) * 4;
    const size_t whole = TextureMemory::imageBytes(header.width, header.height);
    if (memory && !memory->take(whole)) {
        memory->reportOverBudget(name);
        return nullptr;
    }
    auto* pixels = new unsigned char[whole];
    std::memset(pixels + bytes, 0, whole - bytes);
    if (!decodeImage(data, size, header, pixels)) {
        delete[] pixels;
        if (memory) memory->giveBack(whole);
        return refuse(name);
    }

    auto* result = new TextureImage();
    result->width = static_cast<int>(header.width);
    result->height = static_cast<int>(header.height);
    result->pixels = pixels;
    result->source = source;
    return result;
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

TextureImage* loadImageFile(const std::string& path, KFbxTexture* source, TextureMemory* memory)
{
    std::vector<unsigned char> bytes;
    if (!readImageFile(path, bytes)) return refuse(path);
    return loadImageData(bytes.data(), bytes.size(), path, source, memory);
}
