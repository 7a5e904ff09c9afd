#include "scene/Mesh.h"

#include "platform/FileRead.h"
#include "scene/ImageHeader.h"

#include <GL/glu.h>
#include <IL/il.h>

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

// Bytes a pixel of DevIL's current image takes by its format and type, or 0
// for a kind the game does not copy.
std::uint64_t devilPixelBytes()
{
    std::uint64_t channels = 0, channelBytes = 0;
    switch (ilGetInteger(IL_IMAGE_FORMAT)) {
    case IL_COLOUR_INDEX:
    case IL_ALPHA:
    case IL_LUMINANCE: channels = 1; break;
    case IL_LUMINANCE_ALPHA: channels = 2; break;
    case IL_RGB:
    case IL_BGR: channels = 3; break;
    case IL_RGBA:
    case IL_BGRA: channels = 4; break;
    default: return 0;
    }
    switch (ilGetInteger(IL_IMAGE_TYPE)) {
    case IL_BYTE:
    case IL_UNSIGNED_BYTE: channelBytes = 1; break;
    case IL_SHORT:
    case IL_UNSIGNED_SHORT:
    case IL_HALF: channelBytes = 2; break;
    case IL_INT:
    case IL_UNSIGNED_INT:
    case IL_FLOAT: channelBytes = 4; break;
    case IL_DOUBLE: channelBytes = 8; break;
    default: return 0;
    }
    // IL_IMAGE_BPP counts bytes, not channels: 6 for 16-bit RGB.
    if (static_cast<std::uint64_t>(ilGetInteger(IL_IMAGE_BPP)) != channels * channelBytes ||
        static_cast<std::uint64_t>(ilGetInteger(IL_IMAGE_BPC)) != channelBytes)
        return 0;
    return channels * channelBytes;
}

// Every pixel of DevIL's current colour-indexed image names an entry of its
// palette; DevIL itself reads past a short palette when it converts.
bool devilIndicesInPalette(std::uint64_t pixels)
{
    if (ilGetInteger(IL_IMAGE_FORMAT) != IL_COLOUR_INDEX) return true;
    const ILint colours = ilGetInteger(IL_PALETTE_NUM_COLS);
    const ILubyte* index = ilGetData();
    if (!index || ilGetInteger(IL_IMAGE_BPC) != 1) return false;
    for (std::uint64_t i = 0; i < pixels; ++i)
        if (index[i] >= colours) return false;
    return true;
}

ILenum devilType(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png: return IL_PNG;
    case ImageFormat::Bmp: return IL_BMP;
    case ImageFormat::Jpeg: return IL_JPG;
    case ImageFormat::Gif: return IL_GIF;
    case ImageFormat::Tga: return IL_TGA;
    case ImageFormat::Dds: return IL_DDS;
    case ImageFormat::Tiff: return IL_TIF;
    case ImageFormat::Psd: return IL_PSD;
    case ImageFormat::Pcx: return IL_PCX;
    case ImageFormat::Pnm: return IL_PNM;
    case ImageFormat::None: break;
    }
    return IL_TYPE_UNKNOWN;
}

} // namespace

TextureImage* loadImageData(const unsigned char* data, size_t size, const std::string& name, KFbxTexture* source)
{
    // The header decides before DevIL sees a byte: its decoders trust the
    // sizes a file declares.
    if (size > kImageFileByteLimit) return refuse(name);
    const ImageHeader header = readImageHeader(data, size, name);
    if (header.problem || imageLimitProblem(header, maxTextureSide())) return refuse(name);

    ilEnable(IL_ORIGIN_SET);
    // The decoded picture is copied out below; DevIL's own is freed on every
    // way out, refused or not.
    struct DevilImage {
        ILuint name = 0;
        DevilImage() { ilGenImages(1, &name); ilBindImage(name); }
        ~DevilImage() { ilDeleteImages(1, &name); }
    } image;
    if (!ilLoadL(devilType(header.format), data, static_cast<ILuint>(size))) return refuse(name);
    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    if (width <= 0 || height <= 0) return refuse(name);
    // DevIL makes the picture the header declared, with data for every pixel
    // of its format; anything else is not trusted (a decoder can leave its
    // bytes a pixel out of step with the format it reports).
    const std::uint64_t pixelBytes = devilPixelBytes();
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (static_cast<std::uint32_t>(width) != header.width ||
        static_cast<std::uint32_t>(height) != header.height || ilGetInteger(IL_IMAGE_DEPTH) != 1 ||
        pixelBytes == 0 ||
        static_cast<std::uint64_t>(static_cast<ILuint>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA))) <
            pixelBytes * pixelCount ||
        !devilIndicesInPalette(pixelCount))
        return refuse(name);
    // A spare row after the picture: gluBuild2DMipmaps, scaling a height up to
    // the next power of two, reads a few bytes past the last row.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    const size_t spare = static_cast<size_t>(width) * 4 + 64;
    auto* pixels = new unsigned char[bytes + spare];
    std::memset(pixels + bytes, 0, spare);
    ilCopyPixels(0, 0, 0, width, height, 1, IL_RGBA, IL_UNSIGNED_BYTE, pixels);

    auto* result = new TextureImage();
    result->width = width;
    result->height = height;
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

TextureImage* loadImageFile(const std::string& path, KFbxTexture* source)
{
    // Read here, not by DevIL: only a regular file, and no more of it than an
    // image may take.
    std::vector<unsigned char> bytes;
    if (readRegularFile(path, kImageFileByteLimit, bytes) != FileRead::Ok) return refuse(path);
    return loadImageData(bytes.data(), bytes.size(), path, source);
}
