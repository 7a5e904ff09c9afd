// Small image files of every format the game reads, for the image tests and
// the image fuzz target's seeds: GIFs written here, the others by DevIL's own
// encoders, and bare headers declaring any size.
#pragma once

#include <IL/il.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace imagefix {

using Bytes = std::vector<unsigned char>;

inline void put16le(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

inline void put32le(Bytes& b, std::uint32_t v)
{
    put16le(b, v & 0xFFFF);
    put16le(b, v >> 16);
}

inline void put16be(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

inline void put32be(Bytes& b, std::uint32_t v)
{
    put16be(b, v >> 16);
    put16be(b, v & 0xFFFF);
}

inline void append(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// GIF image data as sub-blocks of at most 255 bytes, ended by an empty one.
inline void appendGifSubBlocks(Bytes& b, const Bytes& data)
{
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        b.push_back(static_cast<unsigned char>(n));
        b.insert(b.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    b.push_back(0);
}

// Palette entry i of the GIFs below.
inline void gifColour(int i, unsigned char rgb[3])
{
    rgb[0] = static_cast<unsigned char>(i);
    rgb[1] = static_cast<unsigned char>(255 - i);
    rgb[2] = static_cast<unsigned char>(i * 7);
}

// A GIF of `frames` images on a width x height screen, 256 colours; each
// image covers the screen's top left frameWidth x frameHeight (the whole
// screen when 0), and index(x, y, frame) gives its pixels' palette indices,
// y = 0 the top row. The LZW data holds literal codes only, with a clear code
// before the table would widen the codes.
template <class Index>
Bytes gif(int width, int height, int frames, Index index, int frameWidth = 0, int frameHeight = 0)
{
    if (frameWidth == 0) frameWidth = width;
    if (frameHeight == 0) frameHeight = height;
    Bytes b;
    append(b, "GIF89a");
    put16le(b, static_cast<unsigned>(width));
    put16le(b, static_cast<unsigned>(height));
    b.push_back(0xF7);  // global table of 256 entries
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < 256; ++i) {
        unsigned char rgb[3];
        gifColour(i, rgb);
        b.insert(b.end(), rgb, rgb + 3);
    }
    for (int f = 0; f < frames; ++f) {
        b.push_back(0x2C);
        put16le(b, 0);
        put16le(b, 0);
        put16le(b, static_cast<unsigned>(frameWidth));
        put16le(b, static_cast<unsigned>(frameHeight));
        b.push_back(0);
        b.push_back(8);  // code size: 9-bit codes, clear 256, end 257
        Bytes data;
        std::uint32_t bits = 0;
        int count = 0;
        auto code = [&](unsigned c) {
            bits |= c << count;
            count += 9;
            while (count >= 8) {
                data.push_back(static_cast<unsigned char>(bits));
                bits >>= 8;
                count -= 8;
            }
        };
        int sinceClear = 0;
        code(256);
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                if (sinceClear == 254) {
                    code(256);
                    sinceClear = 0;
                }
                code(static_cast<unsigned>(index(x, y, f)) & 0xFF);
                ++sinceClear;
            }
        code(257);
        if (count > 0) data.push_back(static_cast<unsigned char>(bits));
        appendGifSubBlocks(b, data);
    }
    b.push_back(0x3B);
    return b;
}

// Writes an RGB picture with DevIL's encoder for the path's extension (png,
// bmp, jpg, tga, tif); rgb(x, y, c) gives channel c, y = 0 the bottom row.
// With format IL_LUMINANCE or IL_RGBA the picture is converted first.
template <class Rgb>
bool saveWithDevil(const std::string& path, int width, int height, Rgb rgb, ILenum format = IL_RGB)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] = static_cast<unsigned char>(rgb(x, y, c));
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    const bool ok = ilTexImage(width, height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, pixels.data()) &&
                    (format == IL_RGB || ilConvertImage(format, IL_UNSIGNED_BYTE)) &&
                    (ilEnable(IL_FILE_OVERWRITE), ilSaveImage(path.c_str()));
    ilDeleteImages(1, &image);
    return ok;
}

// The signature and IHDR of a grey PNG declaring width x height, then IEND.
// Header tests only: no checksums, no pixel data.
inline Bytes pngHeader(std::uint32_t width, std::uint32_t height)
{
    Bytes b;
    append(b, std::string("\x89PNG\r\n\x1a\n", 8));
    put32be(b, 13);
    append(b, "IHDR");
    put32be(b, width);
    put32be(b, height);
    b.insert(b.end(), {8, 0, 0, 0, 0});
    put32be(b, 0);
    put32be(b, 0);
    append(b, "IEND");
    put32be(b, 0);
    return b;
}

// A BMP with a 40-byte header declaring the fields given, followed by
// `dataBytes` zero bytes of pixel data.
inline Bytes bmpHeader(std::int32_t width, std::int32_t height, unsigned bits = 24, std::uint32_t compression = 0,
                       std::uint32_t coloursUsed = 0, std::uint32_t dataBytes = 16, std::uint32_t offset = 54)
{
    Bytes b;
    append(b, "BM");
    put32le(b, 54 + dataBytes);
    put32le(b, 0);
    put32le(b, offset);
    put32le(b, 40);
    put32le(b, static_cast<std::uint32_t>(width));
    put32le(b, static_cast<std::uint32_t>(height));
    put16le(b, 1);
    put16le(b, bits);
    put32le(b, compression);
    put32le(b, dataBytes);
    put32le(b, 2835);
    put32le(b, 2835);
    put32le(b, coloursUsed);
    put32le(b, 0);
    b.resize(b.size() + dataBytes, 0);
    return b;
}

// An OS/2 BMP: a 12-byte header with 16-bit width and height, 24 bits a
// pixel, followed by `dataBytes` bytes of pixel data, each `fill`.
inline Bytes os2Bmp(unsigned width, unsigned height, std::uint32_t dataBytes = 16, unsigned char fill = 0)
{
    Bytes b;
    append(b, "BM");
    put32le(b, 26 + dataBytes);
    put32le(b, 0);
    put32le(b, 26);
    put32le(b, 12);
    put16le(b, width);
    put16le(b, height);
    put16le(b, 1);
    put16le(b, 24);
    b.resize(b.size() + dataBytes, fill);
    return b;
}

// A JPEG's marker structure: SOI, an APP0, a frame header (SOF0) declaring
// the size and component count, then `scans` scans of a few entropy bytes
// (with a stuffed 0xFF and a restart marker) and EOI. Header tests only.
inline Bytes jpegMarkers(unsigned width, unsigned height, unsigned components = 3, int scans = 1)
{
    Bytes b{0xFF, 0xD8};
    b.insert(b.end(), {0xFF, 0xE0});
    put16be(b, 16);
    append(b, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    b.insert(b.end(), {0xFF, 0xC0});
    put16be(b, 8 + 3 * components);
    b.push_back(8);
    put16be(b, height);
    put16be(b, width);
    b.push_back(static_cast<unsigned char>(components));
    for (unsigned c = 0; c < components; ++c) b.insert(b.end(), {static_cast<unsigned char>(c + 1), 0x11, 0});
    for (int s = 0; s < scans; ++s) {
        b.insert(b.end(), {0xFF, 0xDA});
        put16be(b, 8);
        b.insert(b.end(), {1, 1, 0, 0, 63, 0});
        b.insert(b.end(), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56});
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// An 18-byte TGA header (no id, no colour map unless given), then pixel bytes.
inline Bytes tgaHeader(unsigned type, unsigned width, unsigned height, unsigned bits, unsigned mapType = 0,
                       unsigned mapLength = 0, unsigned mapBits = 0, std::size_t dataBytes = 16)
{
    Bytes b{0, static_cast<unsigned char>(mapType), static_cast<unsigned char>(type)};
    put16le(b, 0);
    put16le(b, mapLength);
    b.push_back(static_cast<unsigned char>(mapBits));
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, width);
    put16le(b, height);
    b.push_back(static_cast<unsigned char>(bits));
    b.push_back(0);
    b.resize(b.size() + (mapType ? mapLength * ((mapBits + 7) / 8) : 0) + dataBytes, 0);
    return b;
}

} // namespace imagefix
