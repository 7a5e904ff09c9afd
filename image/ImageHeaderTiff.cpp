// TIFF, classic and BigTIFF, either byte order. DevIL hands the file to
// libtiff and makes a picture of every page, at the size each page's
// directory declares, before libtiff reads a strip; so every directory counts
// towards the budget, and every directory is walked: its entries, the values
// they point at, and the strip or tile table, whose every piece must lie
// inside the file. libtiff decodes a whole strip or tile at a time into a
// buffer of its own, of the strip's or tile's pixels at the page's bits a
// pixel: a tiled page counts its tiles in full (one 4096 x 4096 tile of a
// 16 x 16 page took 48 MB), and a pixel may have at most 64 bits (200
// samples a pixel took 200 bytes a pixel).
#include "image/ImageHeaderReaders.h"

namespace imageheader {

namespace {

// Tags read here.
enum : std::uint32_t {
    kWidth = 256,
    kHeight = 257,
    kBitsPerSample = 258,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfig = 284,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
};

// Bytes of one value of a field type; 0 for a type libtiff skips.
std::uint64_t typeBytes(std::uint32_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONAL, DOUBLE, LONG8, ...
    default: return 0;
    }
}

struct Tiff {
    const Bytes& b;
    bool little;
    bool big;  // BigTIFF: 8-byte offsets and counts, 20-byte entries

    std::uint64_t u16(std::size_t at) const { return little ? b.le16(at) : b.be16(at); }
    std::uint64_t u32(std::size_t at) const { return little ? b.le32(at) : b.be32(at); }
    std::uint64_t u64(std::size_t at) const
    {
        const std::uint64_t first = u32(at), second = u32(at + 4);
        return little ? first | (second << 32) : (first << 32) | second;
    }
    std::uint64_t offset(std::size_t at) const { return big ? u64(at) : u32(at); }
    std::size_t inlineBytes() const { return big ? 8 : 4; }
    std::size_t entryBytes() const { return big ? 20 : 12; }
};

// One directory entry: where its values lie (checked to be inside the file).
struct Field {
    bool present = false;
    std::uint32_t type = 0;
    std::uint64_t count = 0;
    std::size_t at = 0;
};

// Value i of a field of integer type, or `fallback` when there is none.
std::uint64_t valueOf(const Tiff& t, const Field& f, std::uint64_t i, std::uint64_t fallback)
{
    if (!f.present || i >= f.count) return fallback;
    switch (f.type) {
    case 1: return t.b.u8(f.at + static_cast<std::size_t>(i));
    case 3: return t.u16(f.at + static_cast<std::size_t>(2 * i));
    case 4: return t.u32(f.at + static_cast<std::size_t>(4 * i));
    case 16: return t.u64(f.at + static_cast<std::size_t>(8 * i));
    default: return fallback;
    }
}

bool isInteger(const Field& f) { return f.type == 1 || f.type == 3 || f.type == 4 || f.type == 16; }

// The table holds the `pieces` strips or tiles of the picture, each inside
// the file.
const char* piecesProblem(const Tiff& t, const Field& offsets, const Field& counts, std::uint64_t pieces)
{
    if (!offsets.present || !counts.present || !isInteger(offsets) || !isInteger(counts))
        return "TIFF without its strip or tile table";
    // DevIL reads values it never set when the table holds more pieces than
    // the picture has.
    if (offsets.count != pieces || counts.count != pieces) return "TIFF strip or tile table of another size";
    for (std::uint64_t i = 0; i < pieces; ++i)
        if (!t.b.has64(valueOf(t, offsets, i, 0), valueOf(t, counts, i, 0)))
            return "TIFF strip or tile past the end";
    return nullptr;
}

} // namespace

ImageHeader readTiff(const Bytes& b)
{
    ImageHeader header;
    header.format = ImageFormat::Tiff;
    if (!b.has(0, 8)) return refuse(header, "TIFF header cut short");
    const Tiff t{b, b.u8(0) == 'I', (b.u8(0) == 'I' ? b.le16(2) : b.be16(2)) == 43};
    std::uint64_t next = 0;
    if (t.big) {
        if (!b.has(0, 16) || t.u16(4) != 8 || t.u16(6) != 0) return refuse(header, "TIFF header not read");
        next = t.u64(8);
    } else {
        next = t.u32(4);
    }
    std::uint64_t pages = 0, pixels = 0;
    std::uint32_t firstWidth = 0, firstHeight = 0;
    while (next != 0) {
        if (++pages > kImageCountLimit) return refuse(header, "TIFF of more images than a file may hold");
        const std::size_t countBytes = t.big ? 8 : 2;
        if (!b.has64(next, countBytes)) return refuse(header, "TIFF directory past the end");
        const std::size_t at = static_cast<std::size_t>(next);
        const std::uint64_t entries = t.big ? t.u64(at) : t.u16(at);
        if (entries == 0 || entries > b.size / t.entryBytes() ||
            !b.has(at + countBytes, static_cast<std::size_t>(entries) * t.entryBytes() + t.inlineBytes()))
            return refuse(header, "TIFF directory past the end");

        Field fields[kTileByteCounts - kWidth + 1];
        for (std::uint64_t e = 0; e < entries; ++e) {
            const std::size_t entry = at + countBytes + static_cast<std::size_t>(e) * t.entryBytes();
            const std::uint32_t tag = static_cast<std::uint32_t>(t.u16(entry));
            Field f;
            f.present = true;
            f.type = static_cast<std::uint32_t>(t.u16(entry + 2));
            f.count = t.big ? t.u64(entry + 4) : t.u32(entry + 4);
            const std::size_t valueAt = entry + (t.big ? 12 : 8);
            const std::uint64_t unit = typeBytes(f.type);
            if (unit == 0) continue;  // a type libtiff skips
            if (f.count > b.size / unit + 1) return refuse(header, "TIFF field past the end");
            const std::uint64_t bytes = f.count * unit;
            if (bytes <= t.inlineBytes()) {
                f.at = valueAt;
            } else {
                const std::uint64_t where = t.offset(valueAt);
                if (!b.has64(where, bytes)) return refuse(header, "TIFF field past the end");
                f.at = static_cast<std::size_t>(where);
            }
            if (tag >= kWidth && tag <= kTileByteCounts) {
                // libtiff keeps one of two entries of a tag; which one, is not
                // ours to guess.
                if (fields[tag - kWidth].present) return refuse(header, "TIFF field given twice");
                fields[tag - kWidth] = f;
            }
        }
        auto field = [&](std::uint32_t tag) -> const Field& { return fields[tag - kWidth]; };

        const std::uint64_t width = valueOf(t, field(kWidth), 0, 0);
        const std::uint64_t height = valueOf(t, field(kHeight), 0, 0);
        if (!sidesInRange(width, height))
            return refuse(header, "TIFF size out of range");
        // DevIL asks libtiff for the photometric interpretation and the rows
        // per strip without their defaults, and goes on with whatever its
        // variables held when a file leaves them out (it looped for ever on
        // one such file).
        if (!field(kPhotometric).present) return refuse(header, "TIFF without its photometric interpretation");
        const std::uint64_t samples = valueOf(t, field(kSamplesPerPixel), 0, 1);
        if (samples == 0 || samples > 0xFFFF) return refuse(header, "TIFF sample count out of range");
        std::uint64_t bits = 0;
        for (std::uint64_t i = 0; i < samples; ++i) {
            const std::uint64_t sampleBits = valueOf(t, field(kBitsPerSample), i, i == 0 ? 1 : 0);
            if (sampleBits > bits) bits = sampleBits;
        }
        if (bits * samples > 64) return refuse(header, "TIFF of more than 64 bits a pixel");
        const std::uint64_t planes = valueOf(t, field(kPlanarConfig), 0, 1) == 2 ? samples : 1;
        const char* problem = nullptr;
        std::uint64_t area = width * height;  // of the pieces libtiff decodes
        if (field(kTileWidth).present || field(kTileOffsets).present) {
            const std::uint64_t tileWidth = valueOf(t, field(kTileWidth), 0, 0);
            const std::uint64_t tileLength = valueOf(t, field(kTileLength), 0, 0);
            if (!sidesInRange(tileWidth, tileLength)) return refuse(header, "TIFF tile size out of range");
            const std::uint64_t across = (width + tileWidth - 1) / tileWidth;
            const std::uint64_t down = (height + tileLength - 1) / tileLength;
            area = across * tileWidth * down * tileLength;
            problem = piecesProblem(t, field(kTileOffsets), field(kTileByteCounts), across * down * planes);
        } else {
            if (!field(kRowsPerStrip).present) return refuse(header, "TIFF without its rows per strip");
            std::uint64_t rows = valueOf(t, field(kRowsPerStrip), 0, 0);
            if (rows == 0) return refuse(header, "TIFF rows per strip out of range");
            if (rows > height) rows = height;
            const std::uint64_t strips = (height + rows - 1) / rows * planes;
            problem = piecesProblem(t, field(kStripOffsets), field(kStripByteCounts), strips);
        }
        if (problem) return refuse(header, problem);

        if (pages == 1) {
            firstWidth = static_cast<std::uint32_t>(width);
            firstHeight = static_cast<std::uint32_t>(height);
        }
        pixels += area;
        const std::size_t nextAt = at + countBytes + static_cast<std::size_t>(entries) * t.entryBytes();
        next = t.offset(nextAt);
    }
    if (pages == 0) return refuse(header, "TIFF without an image");
    header = sized(ImageFormat::Tiff, firstWidth, firstHeight);
    header.pixels = pixels;
    return header;
}

} // namespace imageheader
