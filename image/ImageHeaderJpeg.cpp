// JPEG: the first frame header, and every segment and scan inside the file.
#include "image/ImageHeaderReaders.h"

namespace imageheader {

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

} // namespace imageheader
