// GIF: the logical screen, and every block up to the trailer, each image's
// LZW codes walked without making pixels.
#include "image/ImageHeaderReaders.h"

namespace imageheader {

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
    // DevIL makes every image a picture of the screen's size, however small
    // its rectangle, one byte a pixel, and holds them all: each image counts
    // the screen (a 45-byte file of one 3 x 3 image on an 8272 x 11580 screen
    // gave a picture of that size). Its LZW data, walked below, may decode no
    // more than its own rectangle. DevIL finds each image's place by walking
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
            header.pixels += screen;
            if (header.pixels > kDecodePixelBudget) break;  // refused by the budget; no need to read on
            if (!lzwStreamSound(b, pos, codeSize, static_cast<std::uint64_t>(w) * h))
                return refuse(header, "GIF image data not read");
        } else {
            return refuse(header, "GIF block of an unknown kind");
        }
    }
    if (images == 0) return refuse(header, "GIF without an image");
    return header;
}

} // namespace imageheader
