#include "scene/ImageHeader.h"

#include "scene/ImageHeaderReaders.h"

#include <algorithm>
#include <cctype>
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
    return sized(ImageFormat::Png, width, height);
}

ImageHeader readBmp(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Bmp;
    if (!b.has(0, 18)) return refuse(header, "BMP header cut short");
    const std::uint32_t pixelOffset = b.le32(10);
    const std::uint32_t infoSize = b.le32(14);
    std::uint32_t width = 0, height = 0, bits = 0;
    if (infoSize == 12) {
        // OS/2 1.x: unsigned 16-bit sides.
        if (!b.has(14, 12)) return refuse(header, "BMP header cut short");
        width = b.le16(18);
        height = b.le16(20);
        bits = b.le16(24);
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
        height = static_cast<std::uint32_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
        if (planes > 1) return refuse(header, "BMP with more than one plane");
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return refuse(header, "BMP bit count not read");
        // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields; each only with its own bit counts.
        const bool fits = compression == 0 || (compression == 1 && bits == 8) ||
                          (compression == 2 && bits == 4) || (compression == 3 && (bits == 16 || bits == 32));
        if (!fits) return refuse(header, "BMP compression not read");
        if (coloursUsed > 256) return refuse(header, "BMP palette too large");
        if (compression == 3 && !b.has(14 + 40, 12)) return refuse(header, "BMP bit fields cut short");
    } else {
        return refuse(header, "BMP header of a kind not read");
    }
    if (width == 0 || height == 0) return refuse(header, "BMP size out of range");
    if (pixelOffset < 14 + infoSize || pixelOffset > b.size) return refuse(header, "BMP pixel data outside the file");
    return sized(ImageFormat::Bmp, width, height);
}

namespace {

bool isFrameMarker(std::uint32_t m)
{
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC).
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

} // namespace

ImageHeader readJpeg(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Jpeg;
    bool frame = false;
    std::uint32_t width = 0, height = 0;
    int scans = 0;
    std::size_t pos = 2;  // after SOI
    while (b.has(pos, 1)) {
        // Bytes before a marker are skipped, as libjpeg does with a warning.
        while (b.has(pos, 1) && b.data[pos] != 0xFF) ++pos;
        while (b.has(pos, 1) && b.data[pos] == 0xFF) ++pos;
        if (!b.has(pos, 1)) break;
        const std::uint32_t marker = b.data[pos++];
        if (marker == 0xD9) break;  // EOI
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (!b.has(pos, 2)) break;
        const std::size_t length = b.be16(pos);
        if (length < 2) return refuse(header, "JPEG segment length out of range");
        // DevIL's data source never ends a skip past the end of the file:
        // libjpeg would wait for the rest of such a segment for ever.
        if (!b.has(pos, length)) return refuse(header, "JPEG segment past the end");
        if (isFrameMarker(marker) && !frame) {
            if (length < 8) return refuse(header, "JPEG frame header cut short");
            height = b.be16(pos + 3);
            width = b.be16(pos + 5);
            const std::uint32_t components = b.u8(pos + 7);
            // A height of 0 is given later, after the first scan: not read here.
            if (width == 0 || height == 0) return refuse(header, "JPEG size out of range");
            if (components != 1 && components != 3 && components != 4)
                return refuse(header, "JPEG component count not read");
            frame = true;
        }
        pos += length;
        if (marker == 0xDA) {  // SOS: its entropy-coded data runs to the next marker
            if (!frame) return refuse(header, "JPEG scan before its frame header");
            if (++scans > kJpegScanLimit) return refuse(header, "JPEG with too many scans");
            while (b.has(pos, 2)) {
                if (b.data[pos] == 0xFF) {
                    const std::uint32_t next = b.data[pos + 1];
                    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                        pos += 2;
                        continue;
                    }
                    if (next != 0xFF) break;
                }
                ++pos;
            }
        }
    }
    if (!frame) return refuse(header, "JPEG without a frame header");
    return sized(ImageFormat::Jpeg, width, height);
}

namespace {

// Skips a chain of GIF data sub-blocks; false when the data ends inside it.
bool skipSubBlocks(const Bytes& b, std::size_t& pos)
{
    for (;;) {
        if (!b.has(pos, 1)) return false;
        const std::size_t n = b.data[pos++];
        if (n == 0) return true;
        if (!b.has(pos, n)) return false;
        pos += n;
    }
}

// Walks the LZW codes of one GIF image (its sub-blocks from pos, which is
// moved past them) without making pixels. False when a code names no entry
// yet, when the codes give more pixels than the image has, or when the data
// end before the end code or inside a sub-block: DevIL's decoder reads
// outside its tables on such streams, and past the end of its data into
// memory it freed before. A full table (4096 entries) without a clear code
// is allowed, as the GIF rules allow it: decoding goes on at 12 bits with
// the table as it stands, as DevIL's decoder does, until a clear code
// starts it afresh.
bool lzwStreamSound(const Bytes& b, std::size_t& pos, std::uint32_t codeSize, std::uint64_t imagePixels)
{
    const std::uint32_t clear = 1u << codeSize, end = clear + 1;
    std::uint32_t width = codeSize + 1, next = clear + 2, previous = 0;
    bool havePrevious = false;
    std::uint64_t pixels = 0;
    static thread_local std::uint32_t length[4096];
    for (std::uint32_t i = 0; i < clear; ++i) length[i] = 1;

    std::uint32_t bits = 0, bitCount = 0;
    std::size_t blockLeft = 0;
    for (;;) {
        while (bitCount < width) {
            if (blockLeft == 0) {
                if (!b.has(pos, 1)) return false;
                blockLeft = b.data[pos++];
                if (blockLeft == 0 || !b.has(pos, blockLeft)) return false;  // no end code
            }
            bits |= static_cast<std::uint32_t>(b.data[pos++]) << bitCount;
            bitCount += 8;
            --blockLeft;
        }
        const std::uint32_t code = bits & ((1u << width) - 1);
        bits >>= width;
        bitCount -= width;
        if (code == clear) {
            width = codeSize + 1;
            next = clear + 2;
            havePrevious = false;
            continue;
        }
        if (code == end) break;
        std::uint32_t count = 0;
        if (!havePrevious) {
            if (code >= clear) return false;
            count = 1;
        } else {
            if (code < next)
                count = length[code];
            else if (code == next)
                count = length[previous] + 1;
            else
                return false;
            if (next < 4096) {
                length[next] = length[previous] + 1;
                if (++next == (1u << width) && width < 12) ++width;
            }
        }
        pixels += count;
        if (pixels > imagePixels) return false;
        previous = code;
        havePrevious = true;
    }
    // The end code closes the data, as encoders write it: nothing after it
    // but the bits that fill its byte, its sub-block the last. DevIL does not
    // stop there the same way and writes past its picture on data that goes
    // on; the file may end right after it.
    if (blockLeft != 0) return false;
    if (!b.has(pos, 1)) return true;
    return b.data[pos++] == 0;
}

} // namespace

ImageHeader readGif(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Gif;
    if (!b.has(0, 13)) return refuse(header, "GIF header cut short");
    const std::uint32_t width = b.le16(6);
    const std::uint32_t height = b.le16(8);
    if (width == 0 || height == 0) return refuse(header, "GIF size out of range");
    header = sized(ImageFormat::Gif, width, height);
    const std::uint64_t screen = header.pixels;
    header.pixels = 0;
    std::size_t pos = 13;
    const std::uint32_t flags = b.u8(10);
    if (flags & 0x80) {
        const std::size_t table = std::size_t(3) << ((flags & 7) + 1);
        if (!b.has(pos, table)) return refuse(header, "GIF colour table cut short");
        pos += table;
    }
    // The budget counts the pixels the LZW data decode: each image's own
    // rectangle. DevIL makes every image a picture of the screen's size, one
    // byte a pixel, and holds them all; it finds each one's place by walking
    // the list of images from the first, so its time grows with the square of
    // their count. The blocks must be whole up to the trailer (or the end of
    // the file after a whole block): DevIL reads on past the end of its data.
    std::uint64_t images = 0;
    while (b.has(pos, 1)) {
        const std::uint32_t block = b.data[pos++];
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {  // extension: label, then sub-blocks
            if (!b.has(pos, 1)) return refuse(header, "GIF extension cut short");
            ++pos;
            if (!skipSubBlocks(b, pos)) return refuse(header, "GIF extension cut short");
        } else if (block == 0x2C) {  // image descriptor
            if (!b.has(pos, 9)) return refuse(header, "GIF image cut short");
            const std::uint32_t left = b.le16(pos), top = b.le16(pos + 2);
            const std::uint32_t w = b.le16(pos + 4), h = b.le16(pos + 6);
            const std::uint32_t imageFlags = b.u8(pos + 8);
            pos += 9;
            if (w == 0 || h == 0 || left + w > width || top + h > height)
                return refuse(header, "GIF image outside its screen");
            if (imageFlags & 0x80) {
                const std::size_t table = std::size_t(3) << ((imageFlags & 7) + 1);
                if (!b.has(pos, table)) return refuse(header, "GIF image cut short");
                pos += table;
            }
            if (!b.has(pos, 1)) return refuse(header, "GIF image cut short");
            const std::uint32_t codeSize = b.data[pos++];
            if (codeSize < 2 || codeSize > 8) return refuse(header, "GIF code size out of range");
            ++images;
            if (images > kImageCountLimit) return refuse(header, "GIF of more images than a file may hold");
            if (images * screen > kImageFileByteLimit) return refuse(header, "GIF whose screens take too much memory");
            header.pixels += static_cast<std::uint64_t>(w) * h;
            if (header.pixels > kImagePixelBudget) break;  // refused by the budget; no need to read on
            if (!lzwStreamSound(b, pos, codeSize, static_cast<std::uint64_t>(w) * h))
                return refuse(header, "GIF image data not read");
        } else {
            return refuse(header, "GIF block of an unknown kind");
        }
    }
    if (images == 0) return refuse(header, "GIF without an image");
    return header;
}

ImageHeader readTga(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Tga;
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
    if (mapType > 1 || (descriptor & 0xD0)) return refuse(header, "TGA header not read");
    if (alphaBits > 8 || ((bits == 15 || bits == 16) && alphaBits > 1) || (bits == 24 && alphaBits != 0))
        return refuse(header, "TGA alpha bits not read");
    std::size_t mapBytes = 0;
    if (mapType == 1) {
        if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
            return refuse(header, "TGA colour map entries not read");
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
    if (!b.has(18, idLength + mapBytes)) return refuse(header, "TGA header cut short");
    return sized(ImageFormat::Tga, width, height);
}

namespace {

// The format DevIL picks by the name's extension, among those read here.
ImageFormat formatOfName(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ImageFormat::None;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return ImageFormat::Png;
    if (ext == "bmp" || ext == "dib") return ImageFormat::Bmp;
    if (ext == "jpg" || ext == "jpe" || ext == "jpeg" || ext == "jif" || ext == "jfif") return ImageFormat::Jpeg;
    if (ext == "gif") return ImageFormat::Gif;
    if (ext == "tga" || ext == "vda" || ext == "icb" || ext == "vst") return ImageFormat::Tga;
    if (ext == "dds") return ImageFormat::Dds;
    if (ext == "tif" || ext == "tiff") return ImageFormat::Tiff;
    if (ext == "psd" || ext == "pdd") return ImageFormat::Psd;
    if (ext == "pcx") return ImageFormat::Pcx;
    if (ext == "pbm" || ext == "pgm" || ext == "ppm" || ext == "pnm") return ImageFormat::Pnm;
    return ImageFormat::None;
}

ImageFormat formatOfContent(const Bytes& b)
{
    if (b.startsWith("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (b.startsWith("BM")) return ImageFormat::Bmp;
    if (b.startsWith("\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return ImageFormat::Gif;
    if (b.startsWith("DDS ")) return ImageFormat::Dds;
    if (b.startsWith("II*\0", 4) || b.startsWith("MM\0*", 4) || b.startsWith("II+\0", 4) || b.startsWith("MM\0+", 4))
        return ImageFormat::Tiff;
    if (b.startsWith("8BPS")) return ImageFormat::Psd;
    // PCX: maker 10, a version DevIL knows, run-length coding.
    if (b.has(0, 3) && b.u8(0) == 10 && b.u8(2) == 1 &&
        (b.u8(1) == 0 || b.u8(1) == 2 || b.u8(1) == 3 || b.u8(1) == 4 || b.u8(1) == 5))
        return ImageFormat::Pcx;
    if (b.has(0, 2) && b.u8(0) == 'P' && b.u8(1) >= '1' && b.u8(1) <= '6') return ImageFormat::Pnm;
    return ImageFormat::None;
}

} // namespace
} // namespace imageheader

ImageHeader readImageHeader(const unsigned char* data, std::size_t size, const std::string& name)
{
    using namespace imageheader;
    const Bytes b{data, data ? size : 0};
    const ImageFormat named = formatOfName(name);
    const ImageFormat content = formatOfContent(b);
    const ImageFormat format = named != ImageFormat::None ? named : content;
    if (format != ImageFormat::Tga && content != format) {
        ImageHeader header;
        header.format = format;
        return refuse(header, format == ImageFormat::None ? "not an image format that is read"
                                                           : "content is not the format its name gives");
    }
    switch (format) {
    case ImageFormat::Png: return readPng(b);
    case ImageFormat::Bmp: return readBmp(b);
    case ImageFormat::Jpeg: return readJpeg(b);
    case ImageFormat::Gif: return readGif(b);
    case ImageFormat::Tga: return readTga(b);
    case ImageFormat::Dds: return readDds(b);
    case ImageFormat::Tiff: return readTiff(b);
    case ImageFormat::Psd: return readPsd(b);
    case ImageFormat::Pcx: return readPcx(b);
    case ImageFormat::Pnm: return readPnm(b);
    case ImageFormat::None: break;
    }
    return refuse(ImageHeader(), "not an image format that is read");
}

const char* imageLimitProblem(const ImageHeader& header, std::uint32_t maxSide)
{
    if (header.width > maxSide || header.height > maxSide) return "larger than the largest texture";
    if (header.pixels > kImagePixelBudget) return "more pixels than an image may have";
    return nullptr;
}
