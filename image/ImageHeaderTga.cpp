// TGA: the 18-byte header, which has no signature, and its id and colour map.
#include "image/ImageHeaderReaders.h"

namespace imageheader {

ImageHeader readTga(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Tga;
    // The 18 fixed bytes hold every field read below; the id field and colour map after them are
    // checked last, once their lengths are known.
    if (!b.has(0, 18)) return refuse(header, "TGA header cut short");
    const std::uint32_t idLength = b.u8(0);
    const std::uint32_t mapType = b.u8(1);
    const std::uint32_t type = b.u8(2);
    const std::uint32_t mapFirst = b.le16(3);
    const std::uint32_t mapLength = b.le16(5);
    const std::uint32_t mapBits = b.u8(7);
    const std::uint32_t width = b.le16(12);
    const std::uint32_t height = b.le16(14);
    const std::uint32_t bits = b.u8(16);
    const std::uint32_t descriptor = b.u8(17);
    if (width == 0 || height == 0) return refuse(header, "TGA size out of range");
    // Descriptor: alpha bits 0-3, origin 4-5 (bit 4, right to left, is not
    // read), interleaving 6-7 (not read).
    const std::uint32_t alphaBits = descriptor & 0x0F;
    // Only map types 0 and 1 pass, and the mask 0xD0 refuses bit 4 and both interleaving bits, so
    // bit 5 (top or bottom origin) is the only origin bit let through.
    if (mapType > 1 || (descriptor & 0xD0)) return refuse(header, "TGA header not read");
    // The alpha bits must fit the pixel: at most one in 15 or 16 bits, none in 24, up to 8
    // otherwise; 32 bits with descriptor 0x08 passes.
    if (alphaBits > 8 || ((bits == 15 || bits == 16) && alphaBits > 1) || (bits == 24 && alphaBits != 0))
        return refuse(header, "TGA alpha bits not read");
    std::size_t mapBytes = 0;
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            return refuse(header, "TGA colour map entries not read");
        // Entries round up to whole bytes: a 15-bit entry takes 2, so 256 of them take 512.
        mapBytes = static_cast<std::size_t>(mapLength) * ((mapBits + 7) / 8);
    }
    switch (type) {
    case 1:
    case 9:  // colour-mapped, 8-bit indices into at most 256 entries
        if (mapType != 1 || bits != 8 || mapLength == 0 || mapFirst + mapLength > 256)
            return refuse(header, "TGA colour map not read");
        break;
    case 2:
    case 10:  // true colour
        if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return refuse(header, "TGA bit count not read");
        break;
    case 3:
    case 11:  // grey
        if (bits != 8 && bits != 16) return refuse(header, "TGA bit count not read");
        break;
    default:
        return refuse(header, "TGA image type not read");
    }
    // The id field, then the colour map, follow the header; 256 entries of 24 bits need 768 bytes
    // from offset 18.
    if (!b.has(18, idLength + mapBytes)) return refuse(header, "TGA header cut short");
    return sized(ImageFormat::Tga, width, height);
}

} // namespace imageheader
