// PSD: the merged picture of a Photoshop file, the only one DevIL reads.
// DevIL walks the image resources trusting each one's name length and size:
// a resource that runs past its section makes it read on past the end of the
// file. Run-length coded rows that give fewer bytes than a row make it read
// rows it never filled.
#include "image/ImageHeaderReaders.h"

namespace imageheader {

namespace {

// Each resource of the section from `at`, `length` bytes long, lies inside
// it. DevIL stops at the first block without the "8BIM" signature, and at
// fewer than 14 bytes left.
bool resourcesSound(const Bytes& b, std::size_t at, std::size_t length)
{
    while (length > 13) {
        if (std::memcmp(b.data + at, "8BIM", 4) != 0) return true;
        const std::size_t nameLength = b.u8(at + 6);
        const std::size_t name = nameLength | 1;  // with its length byte, padded to an even count
        const std::size_t head = 4 + 2 + 1 + name + 4;
        if (head > length) return false;
        const std::size_t size = b.be32(at + 7 + name);
        length -= head;
        at += head;
        const std::size_t padded = size + (size & 1);
        if (size > length || padded > length) return false;
        length -= padded;
        at += padded;
    }
    return true;
}

// Walks `rows` PackBits rows from pos: each must give exactly rowBytes.
bool packBitsSound(const Bytes& b, std::size_t pos, std::uint64_t rows, std::size_t rowBytes)
{
    for (std::uint64_t row = 0; row < rows; ++row) {
        std::size_t made = 0;
        while (made < rowBytes) {
            if (!b.has(pos, 1)) return false;
            const int n = static_cast<signed char>(b.data[pos++]);
            if (n == -128) continue;
            const std::size_t count = n >= 0 ? static_cast<std::size_t>(n) + 1 : static_cast<std::size_t>(1 - n);
            const std::size_t stored = n >= 0 ? count : 1;
            if (!b.has(pos, stored) || count > rowBytes - made) return false;
            pos += stored;
            made += count;
        }
    }
    return true;
}

} // namespace

ImageHeader readPsd(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Psd;
    if (!b.has(0, 26)) return refuse(header, "PSD header cut short");
    if (b.be16(4) != 1) return refuse(header, "PSD version not read");
    const std::uint32_t channels = b.be16(12);
    const std::uint32_t height = b.be32(14);
    const std::uint32_t width = b.be32(18);
    const std::uint32_t depth = b.be16(22);
    const std::uint32_t mode = b.be16(24);
    if (!sidesInRange(width, height))
        return refuse(header, "PSD size out of range");
    if (channels < 1 || channels > 56) return refuse(header, "PSD channel count out of range");
    // Grey, indexed, RGB and CMYK, 8 or 16 bits a channel: what DevIL reads.
    if (depth != 8 && depth != 16) return refuse(header, "PSD depth not read");
    if (mode < 1 || mode > 4) return refuse(header, "PSD colour mode not read");

    // Colour mode data, image resources, layers and masks: each a length,
    // then that many bytes.
    std::size_t pos = 26;
    for (int section = 0; section < 3; ++section) {
        if (!b.has(pos, 4)) return refuse(header, "PSD cut short");
        const std::size_t length = b.be32(pos);
        pos += 4;
        if (!b.has(pos, length)) return refuse(header, "PSD section past the end");
        if (section == 1 && !resourcesSound(b, pos, length)) return refuse(header, "PSD resource past its section");
        pos += length;
    }
    if (!b.has(pos, 2)) return refuse(header, "PSD cut short");
    const std::uint32_t compression = b.be16(pos);
    pos += 2;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (depth / 8);
    const std::uint64_t rows = std::uint64_t(height) * channels;
    if (compression == 0) {
        if (!b.has64(pos, rows * rowBytes)) return refuse(header, "PSD pixels past the end");
    } else if (compression == 1) {
        // A table of each row's coded length, then the rows.
        if (!b.has64(pos, rows * 2)) return refuse(header, "PSD row table past the end");
        pos += static_cast<std::size_t>(rows * 2);
        if (!packBitsSound(b, pos, rows, rowBytes)) return refuse(header, "PSD rows not read");
    } else {
        return refuse(header, "PSD compression not read");
    }
    return sized(ImageFormat::Psd, width, height);
}

} // namespace imageheader
