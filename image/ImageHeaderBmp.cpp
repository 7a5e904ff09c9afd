// BMP: the Windows 3 header (40 bytes) and the OS/2 1.x one (12 bytes).
#include "image/ImageHeaderReaders.h"

#include <climits>

namespace imageheader {

ImageHeader readBmp(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Bmp;
    if (!b.has(0, 18)) return refuse(header, "BMP header cut short");
    const std::uint32_t pixelOffset = b.le32(10);
    const std::uint32_t infoSize = b.le32(14);
    std::uint32_t width = 0, height = 0, bits = 0;
    // The info header's size picks the layout: 12 for OS/2 1.x, 40 for Windows 3; any other size
    // is refused.
    if (infoSize == 12) {
        // OS/2 1.x: unsigned 16-bit sides.
        if (!b.has(14, 12)) return refuse(header, "BMP header cut short");
        width = b.le16(18);
        height = b.le16(20);
        bits = b.le16(24);
        // The OS/2 layout has no compression field, and 16 or 32 bits are taken only in the
        // Windows 3 layout.
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return refuse(header, "BMP bit count not read");
    } else if (infoSize == 40) {
        if (!b.has(14, 40)) return refuse(header, "BMP header cut short");
        const std::int32_t w = static_cast<std::int32_t>(b.le32(18));
        const std::int32_t h = static_cast<std::int32_t>(b.le32(22));
        const std::uint32_t planes = b.le16(26);
        bits = b.le16(28);
        const std::uint32_t compression = b.le32(30);
        const std::uint32_t coloursUsed = b.le32(46);
        // A negative height means rows top first; INT_MIN has no positive side.
        if (w < 1 || h == 0 || h == INT_MIN) return refuse(header, "BMP size out of range");
        width = static_cast<std::uint32_t>(w);
        // Negated in 64 bits so every value but the refused INT_MIN fits: h = -480 gives a height
        // of 480.
        height = static_cast<std::uint32_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
        if (planes > 1) return refuse(header, "BMP with more than one plane");
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return refuse(header, "BMP bit count not read");
        // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields; each only with its own bit counts.
        const bool fits = compression == 0 || (compression == 1 && bits == 8) ||
                          (compression == 2 && bits == 4) || (compression == 3 && (bits == 16 || bits == 32));
        if (!fits) return refuse(header, "BMP compression not read");
        // Checked for every bit count, so a 24-bit file naming over 256 colours is refused too.
        if (coloursUsed > 256) return refuse(header, "BMP palette too large");
        // The 12 bytes of bit fields follow the 40-byte info header and must be within the file.
        if (compression == 3 && !b.has(14 + 40, 12)) return refuse(header, "BMP bit fields cut short");
    } else {
        return refuse(header, "BMP header of a kind not read");
    }
    // Only the OS/2 sides can be zero here: the Windows 3 ones were checked above.
    if (width == 0 || height == 0) return refuse(header, "BMP size out of range");
    // Example: with a 40-byte info header the pixels may start no earlier than byte 54 and no
    // later than the file's end.
    if (pixelOffset < 14 + infoSize || pixelOffset > b.size) return refuse(header, "BMP pixel data outside the file");
    return sized(ImageFormat::Bmp, width, height);
}

} // namespace imageheader
