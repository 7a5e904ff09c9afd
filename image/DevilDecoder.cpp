#include "image/DevilDecoder.h"

#include <IL/il.h>

#include <algorithm>
#include <cstdint>

namespace {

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

// Bytes a band of rows of DevIL's picture may take: its conversion makes a
// copy of the band, one at the target's type and one in RGBA.
constexpr std::uint64_t kCopyBandBytes = std::uint64_t(256) << 10;

std::uint64_t bandRows(std::uint32_t width)
{
    const std::uint64_t rows = kCopyBandBytes / (8 * std::uint64_t(width ? width : 1));
    return rows ? rows : 1;
}

std::uint64_t g_decodeCount = 0;

} // namespace

std::uint64_t decodeCopyBytes(std::uint32_t width)
{
    // The band at up to 8 bytes a pixel, at one byte a channel, and as RGBA.
    return bandRows(width) * width * (8 + 4 + 4);
}

std::uint64_t decodeCount()
{
    return g_decodeCount;
}

bool decodeImage(const unsigned char* data, std::size_t size, const ImageHeader& checked, unsigned char* rgba)
{
    struct Into : DecodeSteps {
        unsigned char* rgba;
        unsigned char* output() override { return rgba; }
    } into;
    into.rgba = rgba;
    return decodeImage(data, size, checked, into);
}

bool decodeImage(const unsigned char* data, std::size_t size, const ImageHeader& checked, DecodeSteps& steps)
{
    ilEnable(IL_ORIGIN_SET);
    // DevIL's own picture is freed on every way out, refused or not.
    struct DevilImage {
        ILuint name = 0;
        DevilImage() { ilGenImages(1, &name); ilBindImage(name); }
        ~DevilImage() { ilDeleteImages(1, &name); }
    } image;
    ++g_decodeCount;
    const bool read = ilLoadL(devilType(checked.format), data, static_cast<ILuint>(size));
    steps.loaded();
    if (!read) return false;
    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    if (width <= 0 || height <= 0) return false;
    // DevIL makes the picture the header declared, with data for every pixel
    // of its format; anything else is not trusted (a decoder can leave its
    // bytes a pixel out of step with the format it reports).
    const std::uint64_t pixelBytes = devilPixelBytes();
    const std::uint64_t pixelCount = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (static_cast<std::uint32_t>(width) != checked.width ||
        static_cast<std::uint32_t>(height) != checked.height || ilGetInteger(IL_IMAGE_DEPTH) != 1 ||
        pixelBytes == 0 ||
        static_cast<std::uint64_t>(static_cast<ILuint>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA))) <
            pixelBytes * pixelCount ||
        !devilIndicesInPalette(pixelCount))
        return false;
    // A picture whose rows lie the other way up would be turned over whole
    // for every band copied.
    if (ilGetInteger(IL_IMAGE_ORIGIN) != ilGetInteger(IL_ORIGIN_MODE)) return false;
    unsigned char* rgba = steps.output();
    if (!rgba) return false;
    // A band at a time: DevIL converts through copies as large as what it is
    // asked for.
    const std::uint64_t band = bandRows(checked.width);
    for (std::uint64_t y = 0; y < checked.height; y += band) {
        const std::uint64_t rows = std::min<std::uint64_t>(band, checked.height - y);
        ilCopyPixels(0, static_cast<ILuint>(y), 0, static_cast<ILuint>(width), static_cast<ILuint>(rows), 1, IL_RGBA,
                     IL_UNSIGNED_BYTE, rgba + y * checked.width * 4);
    }
    return true;
}
