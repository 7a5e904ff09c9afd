// DDS: the 128-byte header of a DirectDraw surface. DevIL's decoder takes the
// size of the compressed data from the header's linear size when it gives
// one, and decompresses the whole picture from it: a linear size smaller than
// the picture's blocks makes it read past its buffer, one larger than the
// file makes it allocate what the header says. It makes one picture for every
// mipmap the header counts (when its flags say the count is given), going on
// at 1 x 1 past the end of the chain, and those pictures count; a pixel
// format of 0 bits, a depth, or a cube map of fewer than six faces makes it
// read or write past its data. Float formats become pictures of 12 or 16
// bytes a pixel. When the flags give a pitch and no linear size, DevIL sizes
// the data by rows of the width times the pixel format's bit count, which a
// compressed format leaves at anything: 0 made it decompress from an empty
// buffer, a count whose product wraps in 32 bits made it write past a small
// one or ask for 4 GB.
#include "image/ImageHeaderReaders.h"

namespace imageheader {

namespace {

constexpr std::uint32_t fourCc(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// Header flags, pixel-format flags and caps that matter here.
constexpr std::uint32_t kPitch = 0x8;
constexpr std::uint32_t kMipmapCount = 0x20000;
constexpr std::uint32_t kLinearSize = 0x80000;
constexpr std::uint32_t kFourCcFlag = 0x4;
constexpr std::uint32_t kCubeMap = 0x200;
constexpr std::uint32_t kCubeFaces = 0xFC00;

// Bytes of a 4 x 4 block of a block-compressed FourCC (bytes a pixel when
// perPixel is set), or 0 for a FourCC DevIL does not decode.
std::uint32_t fourCcBytes(std::uint32_t code, bool& perPixel)
{
    perPixel = false;
    switch (code) {
    case fourCc('D', 'X', 'T', '1'):
    case fourCc('A', 'T', 'I', '1'): return 8;
    case fourCc('D', 'X', 'T', '2'):
    case fourCc('D', 'X', 'T', '3'):
    case fourCc('D', 'X', 'T', '4'):
    case fourCc('D', 'X', 'T', '5'):
    case fourCc('A', 'T', 'I', '2'):
    case fourCc('R', 'X', 'G', 'B'): return 16;
    default: break;
    }
    perPixel = true;
    switch (code) {  // Direct3D format numbers of the float and 16-bit formats
    case 0x6F: return 2;   // R16F
    case 0x70: return 4;   // G16R16F
    case 0x71: return 8;   // A16B16G16R16F
    case 0x72: return 4;   // R32F
    case 0x73: return 8;   // G32R32F
    case 0x74: return 16;  // A32B32G32R32F
    case 0x24: return 8;   // A16B16G16R16
    default: return 0;
    }
}

} // namespace

ImageHeader readDds(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Dds;
    if (!b.has(0, 128)) return refuse(header, "DDS header cut short");
    if (b.le32(4) != 124 || b.le32(76) != 32) return refuse(header, "DDS header not read");
    const std::uint32_t flags = b.le32(8);
    const std::uint32_t height = b.le32(12);
    const std::uint32_t width = b.le32(16);
    const std::uint32_t linearSize = b.le32(20);
    const std::uint32_t depth = b.le32(24);
    const std::uint32_t mipmaps = b.le32(28);
    const std::uint32_t formatFlags = b.le32(80);
    const std::uint32_t code = b.le32(84);
    const std::uint32_t bitCount = b.le32(88);
    const std::uint32_t caps2 = b.le32(112);
    if (!sidesInRange(width, height))
        return refuse(header, "DDS size out of range");
    // The game takes flat pictures only; DevIL takes the depth field for the
    // depth whatever the flags say, and reads that many pictures' data.
    if (depth > 1) return refuse(header, "DDS volume texture");

    std::uint32_t levels = 1;
    for (std::uint32_t side = width > height ? width : height; side > 1; side >>= 1) ++levels;
    if (mipmaps > levels) return refuse(header, "DDS of more mipmaps than its size has");

    std::uint64_t bytes = 0;  // of the first picture
    bool floats = false;
    if (formatFlags & kFourCcFlag) {
        bool perPixel = false;
        const std::uint32_t unit = fourCcBytes(code, perPixel);
        if (unit == 0) return refuse(header, "DDS pixel format not read");
        floats = perPixel && code >= 0x6F && code <= 0x74;
        // DevIL takes the linear size as given when both flags are there, and
        // works the size out itself when neither is, or the size is 0.
        if ((flags & kPitch) && !(flags & kLinearSize) && linearSize != 0)
            return refuse(header, "compressed DDS whose data a pitch sizes");
        bytes = perPixel ? std::uint64_t(width) * height * unit
                         : std::uint64_t((width + 3) / 4) * ((height + 3) / 4) * unit;
    } else {
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
            return refuse(header, "DDS bit count not read");
        bytes = std::uint64_t(width) * height * (bitCount / 8);
    }
    // A cube map holds six faces, each with its mipmaps; DevIL fails on one
    // that names fewer (writing through a picture it never made). All six
    // count, though DevIL was seen to hold one face at a time.
    std::uint32_t faces = 1;
    if (caps2 & kCubeMap) {
        if ((caps2 & kCubeFaces) != kCubeFaces) return refuse(header, "DDS cube map without all six faces");
        faces = 6;
    }
    if ((flags & kLinearSize) && linearSize != 0) {
        if (linearSize < bytes) return refuse(header, "DDS data smaller than its picture");
        if (!b.has64(128, linearSize)) return refuse(header, "DDS data past the end");
    }
    if (!b.has64(128, bytes * faces)) return refuse(header, "DDS data past the end");

    // Each face with its mipmaps; DevIL's float pictures take twice the 8
    // bytes a pixel the budget allows for.
    std::uint64_t chain = 0;
    const std::uint32_t pictures = (flags & kMipmapCount) && mipmaps > 1 ? mipmaps : 1;
    for (std::uint32_t level = 0; level < pictures; ++level) {
        const std::uint64_t w = width >> level, h = height >> level;
        chain += (w ? w : 1) * (h ? h : 1);
    }
    header = sized(ImageFormat::Dds, width, height);
    header.pixels = chain * faces * (floats ? 2 : 1);
    return header;
}

} // namespace imageheader
