// What the readers of image headers share: bounds-checked reads over a file's
// bytes, and one reader for each format. Each reader lives in a file of its
// own (ImageHeader*.cpp); readImageHeader picks one.
#pragma once

#include "image/ImageHeader.h"

#include <cstring>

namespace imageheader {

// Bounds-checked little- and big-endian reads over the file's bytes.
// The data may be only the first `available` bytes of a file of `size`: a
// check that asks for bytes past them is told they are not there, and
// wantsMore records that the whole file must decide.
struct Bytes {
    const unsigned char* data;
    std::size_t size;
    std::size_t available = size;
    mutable bool wantsMore = false;

    // n bytes from at lie inside the data.
    bool has(std::size_t at, std::size_t n) const { return has64(at, n); }
    // n bytes from at (a 64-bit offset) lie inside the data.
    bool has64(std::uint64_t at, std::uint64_t n) const
    {
        if (at <= available && n <= available - at) return true;
        if (at <= size && n <= size - at) wantsMore = true;
        return false;
    }
    std::uint32_t u8(std::size_t at) const { return data[at]; }
    std::uint32_t le16(std::size_t at) const { return data[at] | (data[at + 1] << 8); }
    std::uint32_t be16(std::size_t at) const { return (data[at] << 8) | data[at + 1]; }
    std::uint32_t le32(std::size_t at) const
    {
        return le16(at) | (static_cast<std::uint32_t>(le16(at + 2)) << 16);
    }
    std::uint32_t be32(std::size_t at) const
    {
        return (static_cast<std::uint32_t>(be16(at)) << 16) | be16(at + 2);
    }
    bool startsWith(const char* text, std::size_t n) const { return has(0, n) && std::memcmp(data, text, n) == 0; }
    bool startsWith(const char* text) const { return startsWith(text, std::strlen(text)); }
};

inline ImageHeader refuse(ImageHeader header, const char* problem)
{
    header.problem = problem;
    return header;
}

// Both sides given and at most 2^20: far beyond any texture, and small enough
// that the sizes worked out from them stay within 64 bits.
inline bool sidesInRange(std::uint64_t width, std::uint64_t height)
{
    constexpr std::uint64_t kLargestSide = 1u << 20;
    return width != 0 && height != 0 && width <= kLargestSide && height <= kLargestSide;
}

inline ImageHeader sized(ImageFormat format, std::uint32_t width, std::uint32_t height)
{
    ImageHeader header;
    header.format = format;
    header.width = width;
    header.height = height;
    header.pixels = static_cast<std::uint64_t>(width) * height;  // both below 2^32: no overflow
    return header;
}

ImageHeader readPng(const Bytes& b);
ImageHeader readBmp(const Bytes& b);
ImageHeader readJpeg(const Bytes& b);
ImageHeader readGif(const Bytes& b);
ImageHeader readTga(const Bytes& b);
ImageHeader readDds(const Bytes& b);
ImageHeader readTiff(const Bytes& b);
ImageHeader readPsd(const Bytes& b);
ImageHeader readPcx(const Bytes& b);
ImageHeader readPnm(const Bytes& b);

} // namespace imageheader
