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

namespace {

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

// One RGBA level as the driver lays it out: rows padded to 64 bytes, in
// blocks of four rows, so a one-texel-wide level takes 16 times its texels.
std::size_t levelBytes(std::size_t width, std::size_t height)
{
    return roundUp(roundUp(width, 4) * 4, 64) * roundUp(height, 4);
}

std::size_t levelSide(std::size_t side, int level)
{
    return std::max<std::size_t>(side >> level, 1);
}

// Level 0 down to 1 x 1, each level laid out on its own.
std::size_t chainBytes(std::size_t width, std::size_t height)
{
    std::size_t bytes = 0;
    for (int level = 0;; ++level) {
        bytes += levelBytes(levelSide(width, level), levelSide(height, level));
        if (levelSide(width, level) == 1 && levelSide(height, level) == 1) return bytes;
    }
}

// What the driver keeps for each texture a frame draws with (its sampler
// state in the frame's commands, 37 KB measured) and the object's records.
constexpr std::size_t kDrawnObjectBytes = 40 << 10;
// malloc maps a block larger than this on its own and unmaps it when it is
// freed; a smaller one goes back to the heap and stays resident.
constexpr std::size_t kHeapKeepsUpTo = 32 << 20;

} // namespace

std::size_t TextureMemory::textureObjectBytes(std::size_t width, std::size_t height)
{
    const std::size_t gluWidth = gluSide(width), gluHeight = gluSide(height);
    const bool scaled = gluWidth != width || gluHeight != height;
    // Until the first frame the driver holds level 0 on its own beside the
    // chain. Where GLU scales the image, its level 0 replaces the one
    // uploaded, which is freed but stays resident unless malloc unmaps it.
    const std::size_t uploaded = levelBytes(width, height);
    const std::size_t driver = kDrawnObjectBytes + levelBytes(gluWidth, gluHeight) +
                               chainBytes(gluWidth, gluHeight) +
                               (scaled && uploaded <= kHeapKeepsUpTo ? uploaded : 0);
    // GLU holds two levels while it builds the next one: its scaled level 0
    // and level 1, or levels 1 and 2 when it need not scale.
    const int top = scaled ? 0 : 1;
    const std::size_t glu = 4 * (levelSide(gluWidth, top) * levelSide(gluHeight, top) +
                                 levelSide(gluWidth, top + 1) * levelSide(gluHeight, top + 1));
    // An eighth more for what other drivers pad beyond Mesa's software one;
    // GLU's copies are the same on every driver.
    return driver + driver / 8 + glu;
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
    std::cout << texturesOverBudgetText(budget_) << std::endl;
}

void TextureMemory::reportOverDecoding(const std::string& fileName)
{
    if (!reported_.insert(fileName).second) return;
    std::cout << "Could not load: " << fileName << std::endl;
    std::cout << texturesOverDecodingText(decodeBudget_) << std::endl;
}
