// PNG: the signature, IHDR first, every chunk up to IEND inside the file, and
// the checksums of the critical chunks libpng reads.
#include "image/ImageHeaderReaders.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace imageheader {

namespace {

// CRC-32 as PNG computes it (reflected, polynomial 0xEDB88320), eight bytes
// a step: a file of a hundred megabytes is checked in a fraction of what
// decoding it takes.
struct CrcTables {
    std::uint32_t step[8][256];
    constexpr CrcTables() : step()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            step[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) step[s][i] = (step[s - 1][i] >> 8) ^ step[0][step[s - 1][i] & 0xFF];
    }
};
constexpr CrcTables kCrc;

std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t crc32(const unsigned char* p, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        const std::uint32_t low = c ^ le32(p), high = le32(p + 4);
        c = kCrc.step[7][low & 0xFF] ^ kCrc.step[6][(low >> 8) & 0xFF] ^ kCrc.step[5][(low >> 16) & 0xFF] ^
            kCrc.step[4][low >> 24] ^ kCrc.step[3][high & 0xFF] ^ kCrc.step[2][(high >> 8) & 0xFF] ^
            kCrc.step[1][(high >> 16) & 0xFF] ^ kCrc.step[0][high >> 24];
    }
    for (; n; ++p, --n) c = kCrc.step[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace

ImageHeader readPng(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Png;
    // Signature, then the IHDR chunk: length 13, type, width, height, ...
    if (!b.has(0, 8 + 8 + 13)) return refuse(header, "PNG header cut short");
    if (b.be32(8) != 13 || std::memcmp(b.data + 12, "IHDR", 4) != 0)
        return refuse(header, "PNG without IHDR as its first chunk");
    const std::uint32_t width = b.be32(16);
    const std::uint32_t height = b.be32(20);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return refuse(header, "PNG size out of range");
    // Every chunk inside the file, up to IEND: DevIL hands libpng whatever
    // lies past the end of a short read, and a chunk declaring a length the
    // file does not hold keeps libpng reading nothing for a long time.
    // libpng reads the chunks up to the end of the image data, and stops at a
    // critical one whose checksum is wrong; the last IDAT's, after it has
    // decoded the whole picture. Found here, such a file costs no decoding.
    // An ancillary chunk's checksum is not looked at: libpng passes over
    // the chunk, and the file loads.
    bool inData = false, pastData = false;
    for (std::size_t pos = 8;;) {
        if (!b.has(pos, 12)) return refuse(header, "PNG chunk cut short");
        const std::uint32_t length = b.be32(pos);
        if (length > INT_MAX || !b.has(pos + 12, length)) return refuse(header, "PNG chunk past the end");
        const unsigned char* type = b.data + pos + 4;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        const bool data = std::memcmp(type, "IDAT", 4) == 0;
        pastData = pastData || (inData && !data);
        inData = inData || data;
        const bool critical = (type[0] & 0x20) == 0;
        if (critical && !pastData && crc32(type, 4 + std::size_t(length)) != b.be32(pos + 8 + length))
            return refuse(header, "PNG chunk whose checksum is wrong");
        pos += 12 + static_cast<std::size_t>(length);
    }
    ImageHeader png = sized(ImageFormat::Png, width, height);
    // At most four channels, at the file's depth (DevIL keeps 16 bits).
    png.pixelBytes = b.u8(24) == 16 ? 8 : 4;
    return png;
}

} // namespace imageheader
