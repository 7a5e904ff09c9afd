// PCX: a 128-byte header, then run-length coded lines of `lineBytes` bytes a
// plane. DevIL unpacks each line into a buffer of `lineBytes` and takes the
// picture's pixels from it: a line shorter than the picture's width makes it
// read past that buffer. It makes a picture of one byte a plane before it
// looks at the bits a pixel, and reads only 8 bits in one, three or four
// planes, or one bit in four planes: a 128-byte header of 4096 x 4096 in 255
// planes took it 4 GB before it gave up.
#include "image/ImageHeaderReaders.h"

namespace imageheader {

ImageHeader readPcx(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Pcx;
    if (!b.has(0, 128)) return refuse(header, "PCX header cut short");
    const std::uint32_t bits = b.u8(3);
    const std::uint32_t xMin = b.le16(4), yMin = b.le16(6), xMax = b.le16(8), yMax = b.le16(10);
    const std::uint32_t planes = b.u8(65);
    const std::uint32_t lineBytes = b.le16(66);
    if (xMax < xMin || yMax < yMin) return refuse(header, "PCX size out of range");
    const std::uint32_t width = xMax - xMin + 1, height = yMax - yMin + 1;
    const bool read = (bits == 8 && (planes == 1 || planes == 3 || planes == 4)) || (bits == 1 && planes == 4);
    if (!read) return refuse(header, "PCX pixel format not read");
    if (std::uint64_t(lineBytes) * 8 < std::uint64_t(width) * bits)
        return refuse(header, "PCX line shorter than its picture");
    return sized(ImageFormat::Pcx, width, height);
}

} // namespace imageheader
