#include "scene/TextureMemory.h"

#include "image/DevilDecoder.h"
#include "image/ImageHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

TextureMemory g_levelTextureMemory(kLevelTextureBudget);

namespace {

// The power of two GLU scales a side to before it builds the mipmaps: the
// nearest one, a side of three quarters of a power rounding up.
std::size_t gluSide(std::size_t side)
{
    std::size_t power = 1;
    while (side > 1) {
        if (side == 3) return power * 4;
        side >>= 1;
        power <<= 1;
    }
    return power;
}

} // namespace

std::size_t TextureMemory::imageBytes(std::size_t width, std::size_t height)
{
    return width * height * 4 + width * 4 + 64;
}

std::size_t TextureMemory::textureObjectBytes(std::size_t width, std::size_t height)
{
    const std::size_t chain = gluSide(width) * gluSide(height) * 4;
    return width * height * 4 + chain + chain / 3;
}

std::size_t TextureMemory::decodeBytes(const ImageHeader& header, std::size_t fileBytes)
{
    // Within size_t: at most kDecodePixelBudget pixels of 8 bytes.
    const std::size_t pictures = static_cast<std::size_t>(header.pixels * header.pixelBytes);
    const std::size_t copy = imageBytes(header.width, header.height) + decodeCopyBytes(header.width);
    return pictures + std::max(fileBytes, copy);
}

std::size_t TextureMemory::failedDecodeBytes(const ImageHeader& header)
{
    return header.format == ImageFormat::Png ? std::size_t(header.height) * 8 : 0;
}

bool TextureMemory::take(std::size_t bytes)
{
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
}

void TextureMemory::giveBack(std::size_t bytes)
{
    // More back than is held is a mistake in the accounting, which a clamp
    // would hide until the budget no longer bounds anything.
    if (bytes > budget_ - left_) {
        std::fprintf(stderr, "Texture memory accounting: %zu bytes given back, but only %zu are held\n", bytes,
                     budget_ - left_);
        std::abort();
    }
    left_ += bytes;
}

bool TextureMemory::startDecoding(std::uint64_t pixels)
{
    if (pixels > decodeLeft_) return false;
    decodeLeft_ -= pixels;
    return true;
}

void TextureMemory::reportOverBudget(const std::string& fileName)
{
    if (!reported_.insert(fileName).second) return;
    std::cout << "Could not load: " << fileName << std::endl;
    std::cout << "The levels' textures are over their memory budget of " << (budget_ >> 20) << " MB" << std::endl;
}

void TextureMemory::reportOverDecoding(const std::string& fileName)
{
    if (!reported_.insert(fileName).second) return;
    std::cout << "Could not load: " << fileName << std::endl;
    std::cout << "The levels' textures are over their decoding budget of " << decodeBudget_ << " pixels" << std::endl;
}
