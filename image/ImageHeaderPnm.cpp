// Binary PNM (PBM, PGM, PPM): a text header, then the raw pixels.
#include "image/ImageHeaderReaders.h"

namespace imageheader {

namespace {

// The header of a binary PNM as DevIL reads it: the magic number, a line
// break, any comment lines, then the decimal numbers separated by spaces and
// line breaks, and one space or line break before the pixels. DevIL takes
// neither tabs nor carriage returns for white space; where its reading of the
// header and ours could part, the header is refused, as a short read of the
// pixels makes DevIL touch memory it freed.
struct PnmHeader {
    const Bytes& b;
    std::size_t pos = 2;

    bool space(std::size_t at) const { return b.has(at, 1) && (b.data[at] == ' ' || b.data[at] == '\n'); }

    // The next number, after at least one space or line break; false when
    // there is none, or it is longer than any size needs.
    bool number(std::uint32_t& value)
    {
        if (!space(pos)) return false;
        while (space(pos)) ++pos;
        std::size_t digits = 0;
        value = 0;
        for (; b.has(pos, 1) && b.data[pos] >= '0' && b.data[pos] <= '9'; ++pos) {
            if (++digits > 9) return false;
            value = value * 10 + (b.data[pos] - '0');
        }
        return digits > 0;
    }
};

} // namespace

ImageHeader readPnm(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Pnm;
    if (!b.has(0, 3) || b.u8(0) != 'P') return refuse(header, "PNM header cut short");
    const std::uint32_t kind = b.u8(1);
    // DevIL's reader of text PNM (P1 to P3) writes past its picture on
    // ordinary files, lines of 60 or 400 characters among them.
    if (kind >= '1' && kind <= '3') return refuse(header, "text PNM not read");
    if (kind < '4' || kind > '6') return refuse(header, "PNM kind not read");
    PnmHeader h{b};
    if (b.u8(2) == '\n') {
        // Comment lines may follow the magic number's line.
        std::size_t at = 3;
        while (b.has(at, 1) && b.data[at] == '#') {
            while (b.has(at, 1) && b.data[at] != '\n') ++at;
            ++at;
        }
        if (!b.has(at, 1)) return refuse(header, "PNM header cut short");
        h.pos = at - 1;  // the line break before the numbers
    }
    std::uint32_t width = 0, height = 0, maxValue = 1;
    if (!h.number(width) || !h.number(height) || (kind != '4' && !h.number(maxValue)) || !h.space(h.pos))
        return refuse(header, "PNM header not read");
    ++h.pos;
    if (!sidesInRange(width, height))
        return refuse(header, "PNM size out of range");
    // DevIL says 16 bits a sample for a larger maximum but keeps one byte.
    if (maxValue == 0 || maxValue > 255) return refuse(header, "PNM sample size not read");
    const std::uint64_t rowBytes =
        kind == '4' ? (std::uint64_t(width) + 7) / 8 : std::uint64_t(width) * (kind == '6' ? 3 : 1);
    if (!b.has64(h.pos, rowBytes * height)) return refuse(header, "PNM pixels past the end");
    return sized(ImageFormat::Pnm, width, height);
}

} // namespace imageheader
