// PNG: the signature, IHDR first, and every chunk up to IEND inside the file.
#include "image/ImageHeaderReaders.h"

#include <climits>
#include <cstring>

namespace imageheader {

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
    for (std::size_t pos = 8;;) {
        if (!b.has(pos, 12)) return refuse(header, "PNG chunk cut short");
        const std::uint32_t length = b.be32(pos);
        if (length > INT_MAX || !b.has(pos + 12, length)) return refuse(header, "PNG chunk past the end");
        if (std::memcmp(b.data + pos + 4, "IEND", 4) == 0) break;
        pos += 12 + static_cast<std::size_t>(length);
    }
    ImageHeader png = sized(ImageFormat::Png, width, height);
    // At most four channels, at the file's depth (DevIL keeps 16 bits).
    png.pixelBytes = b.u8(24) == 16 ? 8 : 4;
    return png;
}

} // namespace imageheader
