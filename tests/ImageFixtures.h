// Small image files of every format the game reads, for the image tests and
// the image fuzz target's seeds: GIFs written here, the others by DevIL's own
// encoders, and bare headers declaring any size.
#pragma once

#include <IL/il.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

// Appends one image of a GIF at (x, y), w x h pixels, whose pixel (x, y) has
// the colour index index(x, y) & 255: 9-bit literal codes only, with a clear
// code before the table would widen the codes.
template <class Index>
void appendGifImage(Bytes& b, unsigned left, unsigned top, unsigned w, unsigned h, Index index)
{
    b.push_back(0x2C);
    put16le(b, left);
    put16le(b, top);
    put16le(b, w);
    put16le(b, h);
    b.push_back(0);
    b.push_back(8);  // code size: 9-bit codes, clear 256, end 257
    Bytes data;
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](unsigned c) {
        bits |= c << count;
        count += 9;
        for (; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<unsigned char>(bits));
    };
    int sinceClear = 0;
    code(256);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            if (sinceClear == 254) {
                code(256);
                sinceClear = 0;
            }
            code(index(x, y) & 0xFF);
            ++sinceClear;
        }
    code(257);
    if (count > 0) data.push_back(static_cast<unsigned char>(bits));
    appendGifSubBlocks(b, data);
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
    for (int f = 0; f < frames; ++f)
        appendGifImage(b, 0, 0, static_cast<unsigned>(frameWidth), static_cast<unsigned>(frameHeight),
                       [&](unsigned x, unsigned y) { return static_cast<unsigned>(index(int(x), int(y), f)); });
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

// Writes an RGBA PNG of side x side at 8 or 16 bits a channel with DevIL's
// encoder, of pixels deflate hardly shrinks: the file is about as large as
// the picture at its depth. False when DevIL could not write it.
inline bool noisyRgbaPng(const std::string& path, int side, bool sixteen)
{
    std::vector<unsigned short> wide(static_cast<std::size_t>(side) * side * 4);
    std::uint32_t state = 2463534242u;
    for (unsigned short& w : wide) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        w = static_cast<unsigned short>(state >> 8);
    }
    std::vector<unsigned char> narrow(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) narrow[i] = static_cast<unsigned char>(wide[i] >> 8);
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    const bool made = sixteen ? ilTexImage(side, side, 1, 4, IL_RGBA, IL_UNSIGNED_SHORT, wide.data())
                              : ilTexImage(side, side, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, narrow.data());
    ilEnable(IL_FILE_OVERWRITE);
    const bool saved = made && ilSaveImage(path.c_str());
    ilDeleteImages(1, &image);
    return saved;
}

// While one lives, leak checking passes over what is allocated: DevIL does
// not free its table of row pointers when libpng ends a PNG's decoding with
// an error, which the game counts as kept
// (TextureMemory::failedDecodeBytes).
struct DevilKeepsItsRowTable {
    ~DevilKeepsItsRowTable() {}  // held for its scope, even where it holds nothing
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler passedOver;
#endif
};

// CRC-32 as PNG computes it, a bit at a time.
inline std::uint32_t pngCrc(const unsigned char* p, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Appends a chunk of the type and data given, its checksum wrong when asked.
inline void appendPngChunk(Bytes& b, const char* type, const Bytes& data, bool badCrc = false)
{
    put32be(b, static_cast<std::uint32_t>(data.size()));
    const std::size_t from = b.size();
    append(b, std::string(type, 4));
    b.insert(b.end(), data.begin(), data.end());
    put32be(b, pngCrc(b.data() + from, b.size() - from) ^ (badCrc ? 1u : 0u));
}

// The signature and IHDR of a PNG declaring width x height (8 bits a
// channel, the colour type given: 0 grey, 6 RGBA).
inline Bytes pngSignatureAndIhdr(std::uint32_t width, std::uint32_t height, unsigned char colour = 0)
{
    Bytes b;
    append(b, std::string("\x89PNG\r\n\x1a\n", 8));
    Bytes ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr.insert(ihdr.end(), {8, colour, 0, 0, 0});
    appendPngChunk(b, "IHDR", ihdr);
    return b;
}

// A grey PNG declaring width x height: its signature, IHDR and IEND, with
// no pixel data. Header tests, and a file whose header passes but which
// DevIL cannot decode.
inline Bytes pngHeader(std::uint32_t width, std::uint32_t height)
{
    Bytes b = pngSignatureAndIhdr(width, height);
    appendPngChunk(b, "IEND", {});
    return b;
}

// An RGBA PNG of width x height, 8 bits a channel, of pixels rgba(x, y, c),
// deflated in stored blocks (no compression), so that the file is as large
// as its picture. With badAdler the zlib stream's checksum is wrong, which
// libpng finds only once it has decoded every row.
template <class Rgba>
Bytes storedPng(std::uint32_t width, std::uint32_t height, Rgba rgba, bool badAdler = false)
{
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) raw.push_back(static_cast<unsigned char>(rgba(x, y, c)));
    }
    Bytes z{0x78, 0x01};
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        put16le(z, static_cast<unsigned>(n));
        put16le(z, static_cast<unsigned>(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    }
    std::uint32_t a = 1, s = 0;
    for (unsigned char v : raw) {
        a = (a + v) % 65521;
        s = (s + a) % 65521;
    }
    put32be(z, ((s << 16) | a) ^ (badAdler ? 0x00010000u : 0u));
    Bytes b = pngSignatureAndIhdr(width, height, 6);
    appendPngChunk(b, "IDAT", z);
    appendPngChunk(b, "IEND", {});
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

// A DDS header of width x height with the FourCC given ("" for uncompressed
// pixels of `bits` bits, masks for RGBA), followed by `dataBytes` bytes
// (all the first picture needs when -1). linearSize -1: the picture's size.
inline Bytes ddsFile(std::uint32_t width, std::uint32_t height, const std::string& fourCc = "DXT1", unsigned bits = 32,
                     long long dataBytes = -1, long long linearSize = -1, std::uint32_t mipmaps = 0,
                     std::uint32_t caps2 = 0, std::uint32_t depth = 0)
{
    const bool compressed = !fourCc.empty();
    const std::uint64_t need = compressed
                                   ? std::uint64_t((width + 3) / 4) * ((height + 3) / 4) * (fourCc == "DXT1" ? 8 : 16)
                                   : std::uint64_t(width) * height * (bits / 8);
    Bytes b;
    append(b, "DDS ");
    put32le(b, 124);
    put32le(b, 0x1007 | 0x80000 | (mipmaps ? 0x20000 : 0) | (depth ? 0x800000 : 0));
    put32le(b, height);
    put32le(b, width);
    put32le(b, static_cast<std::uint32_t>(linearSize < 0 ? need : static_cast<std::uint64_t>(linearSize)));
    put32le(b, depth);
    put32le(b, mipmaps);
    b.resize(b.size() + 44, 0);
    put32le(b, 32);
    put32le(b, compressed ? 0x4 : 0x41);
    if (compressed)
        append(b, fourCc);
    else
        put32le(b, 0);
    put32le(b, compressed ? 0 : bits);
    for (std::uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) put32le(b, compressed ? 0 : mask);
    put32le(b, 0x1000);
    put32le(b, caps2);
    b.resize(b.size() + 12, 0);
    const std::size_t data = dataBytes < 0 ? static_cast<std::size_t>(need) : static_cast<std::size_t>(dataBytes);
    for (std::size_t i = 0; i < data; ++i) b.push_back(static_cast<unsigned char>(i * 37));
    return b;
}

// One page of a TIFF: RGB, `bits` bits a sample, in strips of rowsPerStrip rows
// whose pixel bytes are pixel(i) for byte i. Offsets of the strips may be
// moved by stripShift (past the end, for the tests).
struct TiffPage {
    std::uint32_t width = 4, height = 4;
    std::uint32_t rowsPerStrip = 2;
    std::uint32_t samples = 3;
    std::uint32_t stripShift = 0;
    std::uint32_t stripBytes = 0;  // bytes each strip holds; all its rows when 0
    bool tiled = false;  // one 16 x 16 tile per 16 x 16 of the picture instead of strips
    std::uint32_t bits = 8;
};

// A little-endian TIFF of the pages given, uncompressed.
inline Bytes tiffFile(const std::vector<TiffPage>& pages)
{
    Bytes b;
    append(b, std::string("II*\0", 4));
    put32le(b, 0);
    std::size_t nextAt = 4;
    for (const TiffPage& p : pages) {
        const std::uint32_t rowBytes = p.width * p.samples * p.bits / 8;
        const std::uint32_t tileBytes = 16 * 16 * p.samples * p.bits / 8;
        std::vector<std::uint32_t> offsets, counts;
        if (p.tiled) {
            for (std::uint32_t ty = 0; ty < p.height; ty += 16)
                for (std::uint32_t tx = 0; tx < p.width; tx += 16) {
                    offsets.push_back(static_cast<std::uint32_t>(b.size()) + p.stripShift);
                    counts.push_back(tileBytes);
                    for (std::uint32_t i = 0; i < tileBytes; ++i)
                        b.push_back(static_cast<unsigned char>(i * 3));
                }
        } else {
            for (std::uint32_t y = 0; y < p.height; y += p.rowsPerStrip) {
                const std::uint32_t rows = std::min(p.rowsPerStrip, p.height - y);
                const std::uint32_t bytes = p.stripBytes ? p.stripBytes : rows * rowBytes;
                offsets.push_back(static_cast<std::uint32_t>(b.size()) + p.stripShift);
                counts.push_back(bytes);
                for (std::uint32_t i = 0; i < bytes; ++i)
                    b.push_back(static_cast<unsigned char>((y * rowBytes + i) * 7));
            }
        }
        if (b.size() & 1) b.push_back(0);
        // Arrays of more than one value go before the directory.
        auto place = [&](const std::vector<std::uint32_t>& values, unsigned type) {
            if (values.size() * (type == 3 ? 2 : 4) <= 4) return std::uint32_t(0);
            const auto at = static_cast<std::uint32_t>(b.size());
            for (std::uint32_t v : values) type == 3 ? put16le(b, v) : put32le(b, v);
            return at;
        };
        struct Entry { unsigned tag, type; std::vector<std::uint32_t> values; std::uint32_t at; };
        std::vector<Entry> entries = {
            {256, 4, {p.width}, 0}, {257, 4, {p.height}, 0},
            {258, 3, std::vector<std::uint32_t>(p.samples, p.bits), 0}, {259, 3, {1}, 0},
            {262, 3, {p.samples >= 3 ? 2u : 1u}, 0}, {277, 3, {p.samples}, 0}, {284, 3, {1}, 0}};
        if (p.tiled) {
            entries.push_back({322, 4, {16}, 0});
            entries.push_back({323, 4, {16}, 0});
            entries.push_back({324, 4, offsets, 0});
            entries.push_back({325, 4, counts, 0});
        } else {
            entries.push_back({273, 4, offsets, 0});
            entries.push_back({278, 4, {p.rowsPerStrip}, 0});
            entries.push_back({279, 4, counts, 0});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.tag < y.tag; });
        for (Entry& e : entries) e.at = place(e.values, e.type);
        if (b.size() & 1) b.push_back(0);
        const auto directory = static_cast<std::uint32_t>(b.size());
        for (int i = 0; i < 4; ++i)
            b[nextAt + static_cast<std::size_t>(i)] = static_cast<unsigned char>(directory >> (8 * i));
        put16le(b, static_cast<unsigned>(entries.size()));
        for (const Entry& e : entries) {
            put16le(b, e.tag);
            put16le(b, e.type);
            put32le(b, static_cast<std::uint32_t>(e.values.size()));
            if (e.at) {
                put32le(b, e.at);
            } else {
                const std::size_t start = b.size();
                for (std::uint32_t v : e.values) e.type == 3 ? put16le(b, v) : put32le(b, v);
                b.resize(start + 4, 0);
            }
        }
        nextAt = b.size();
        put32le(b, 0);
    }
    return b;
}

// A PSD of width x height, RGB (or `channels` channels in colour mode
// `mode`), 8 bits a channel, whose image resources are `resources` and whose
// merged picture is raw, or run-length coded in rows of literal runs.
inline Bytes psdFile(std::uint32_t width, std::uint32_t height, bool runLength = false, const Bytes& resources = {},
                     unsigned channels = 3, unsigned mode = 3)
{
    Bytes b;
    append(b, "8BPS");
    put16be(b, 1);
    b.resize(b.size() + 6, 0);
    put16be(b, channels);
    put32be(b, height);
    put32be(b, width);
    put16be(b, 8);
    put16be(b, mode);
    put32be(b, 0);  // colour mode data
    put32be(b, static_cast<std::uint32_t>(resources.size()));
    b.insert(b.end(), resources.begin(), resources.end());
    put32be(b, 0);  // layers and masks
    put16be(b, runLength ? 1 : 0);
    const std::uint32_t rows = height * channels;
    auto pixel = [&](std::uint32_t row, std::uint32_t x) { return static_cast<unsigned char>(row * 11 + x * 5); };
    if (!runLength) {
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t x = 0; x < width; ++x) b.push_back(pixel(r, x));
        return b;
    }
    std::vector<Bytes> coded(rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t x = 0; x < width; x += 128) {
            const std::uint32_t n = std::min<std::uint32_t>(128, width - x);
            coded[r].push_back(static_cast<unsigned char>(n - 1));
            for (std::uint32_t i = 0; i < n; ++i) coded[r].push_back(pixel(r, x + i));
        }
    for (const Bytes& row : coded) put16be(b, static_cast<unsigned>(row.size()));
    for (const Bytes& row : coded) b.insert(b.end(), row.begin(), row.end());
    return b;
}

// One image resource block: "8BIM", id, a Pascal name, the data's size and
// the data, padded to even lengths.
inline Bytes psdResource(unsigned id, const std::string& name, std::uint32_t size, std::size_t dataBytes)
{
    Bytes b;
    append(b, "8BIM");
    put16be(b, id);
    b.push_back(static_cast<unsigned char>(name.size()));
    append(b, name);
    if (name.size() % 2 == 0) b.push_back(0);
    put32be(b, size);
    b.resize(b.size() + dataBytes + (dataBytes & 1), 0);
    return b;
}

// A PCX of width x height: `bits` bits a pixel in `planes` planes, lines of
// lineBytes bytes a plane (the even count that holds a line when 0), run-
// length coded (every byte a literal below 0xC0); a 256-colour palette at the
// end for 8 bits in one plane.
inline Bytes pcxFile(unsigned width, unsigned height, unsigned bits = 8, unsigned planes = 3, unsigned lineBytes = 0)
{
    if (lineBytes == 0) lineBytes = ((width * bits + 7) / 8 + 1) / 2 * 2;
    Bytes b{10, 5, 1, static_cast<unsigned char>(bits)};
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, width - 1);
    put16le(b, height - 1);
    put16le(b, 72);
    put16le(b, 72);
    b.resize(b.size() + 48 + 1, 0);
    b.push_back(static_cast<unsigned char>(planes));
    put16le(b, lineBytes);
    put16le(b, 1);
    b.resize(128, 0);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned p = 0; p < planes; ++p)
            for (unsigned x = 0; x < lineBytes; ++x)
                b.push_back(static_cast<unsigned char>((x * 7 + y * 3 + p * 50) % 0xC0));
    if (bits == 8 && planes == 1) {
        b.push_back(0x0C);
        for (int i = 0; i < 768; ++i) b.push_back(static_cast<unsigned char>(i / 3));
    }
    return b;
}

// A binary PNM: header (magic, size and maximum as given, e.g. "P6\n4 3\n255\n")
// followed by `dataBytes` bytes.
inline Bytes pnmFile(const std::string& header, std::size_t dataBytes)
{
    Bytes b;
    append(b, header);
    for (std::size_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<unsigned char>(i * 13));
    return b;
}

// A BMP of width x height (rows top first when height is negative) with a
// 40-byte header: 24 or 32 bits a pixel (the fourth byte 255), or 4 bits a
// pixel run-length coded (RLE4) with a 16-colour grey palette. Pixel (x, y)
// has the value x * 9 + y * 5 in each channel, y = 0 the first row stored.
inline Bytes bmpFile(int width, int height, unsigned bits)
{
    const unsigned rows = static_cast<unsigned>(height < 0 ? -height : height);
    const unsigned w = static_cast<unsigned>(width);
    Bytes data;
    const unsigned paletteBytes = bits == 4 ? 64 : 0;
    if (bits == 4) {
        for (unsigned y = 0; y < rows; ++y) {
            for (unsigned x = 0; x < w; x += 2) {  // runs of two pixels, alternating colours
                const unsigned n = std::min(2u, w - x);
                data.push_back(static_cast<unsigned char>(n));
                data.push_back(static_cast<unsigned char>((((x + y) & 15) << 4) | ((x + y + 1) & 15)));
            }
            data.insert(data.end(), {0, 0});  // end of line
        }
        data.insert(data.end(), {0, 1});  // end of picture
    } else {
        for (unsigned y = 0; y < rows; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const auto v = static_cast<unsigned char>(x * 9 + y * 5);
                data.insert(data.end(), {v, static_cast<unsigned char>(v + 40), static_cast<unsigned char>(v + 80)});
                if (bits == 32) data.push_back(255);
            }
            while (data.size() % 4) data.push_back(0);
        }
    }
    Bytes b = bmpHeader(width, height, bits, bits == 4 ? 2 : 0, bits == 4 ? 16 : 0,
                        paletteBytes + static_cast<std::uint32_t>(data.size()), 54 + paletteBytes);
    b.resize(54);
    for (unsigned i = 0; i < paletteBytes / 4; ++i)
        b.insert(b.end(), {static_cast<unsigned char>(i * 17), static_cast<unsigned char>(i * 17),
                           static_cast<unsigned char>(i * 17), 0});
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A GIF on a width x height screen whose images are the rectangles given
// (x, y, w, h), 256 colours; image f's pixel (x, y) has the index
// (x * 3 + y * 5 + f * 40) & 255. Literal codes only, as gif() writes them.
struct GifRect {
    unsigned x, y, w, h;
};
inline Bytes gifOfRects(unsigned width, unsigned height, const std::vector<GifRect>& rects)
{
    Bytes b = gif(static_cast<int>(width), static_cast<int>(height), 0, [](int, int, int) { return 0; });
    b.pop_back();  // the trailer
    for (std::size_t f = 0; f < rects.size(); ++f) {
        const GifRect& r = rects[f];
        appendGifImage(b, r.x, r.y, r.w, r.h, [f](unsigned x, unsigned y) {
            return x * 3 + y * 5 + static_cast<unsigned>(f) * 40;
        });
    }
    b.push_back(0x3B);
    return b;
}

// A GIF of one width x height image, 4 colours, whose LZW codes fill the code
// table and go on without a clear code (a "deferred clear"): literal codes,
// 12 bits wide once the table is full. Needs more than 4096 pixels.
inline Bytes gifDeferredClear(unsigned width, unsigned height)
{
    Bytes b;
    append(b, "GIF89a");
    put16le(b, width);
    put16le(b, height);
    b.insert(b.end(), {0x81, 0, 0});
    for (int i = 0; i < 4; ++i)
        b.insert(b.end(), {static_cast<unsigned char>(i * 60), static_cast<unsigned char>(255 - i * 60),
                           static_cast<unsigned char>(i * 90)});
    b.push_back(0x2C);
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, width);
    put16le(b, height);
    b.push_back(0);
    b.push_back(2);  // clear 4, end 5
    Bytes data;
    unsigned bitWidth = 3, next = 6;
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](unsigned c) {
        bits |= c << count;
        count += static_cast<int>(bitWidth);
        for (; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<unsigned char>(bits));
    };
    code(4);
    for (unsigned i = 0; i < width * height; ++i) {
        code((i * 7 / 3) % 4);
        if (i > 0 && next < 4096 && ++next == (1u << bitWidth) && bitWidth < 12) ++bitWidth;
    }
    code(5);
    if (count > 0) data.push_back(static_cast<unsigned char>(bits));
    appendGifSubBlocks(b, data);
    b.push_back(0x3B);
    return b;
}

} // namespace imagefix
