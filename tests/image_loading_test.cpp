// The game's image loading: the header check that runs before DevIL decodes a
// byte, and the file and memory entry points with what they refuse.
#include "image/DevilDecoder.h"
#include "image/ImageHeader.h"
#include "scene/Mesh.h"
#include "scene/TextureLoading.h"
#include "tests/GlTestContext.h"
#include "tests/ImageFixtures.h"
#include "tests/MeshFixtures.h"
#include "tests/ScratchFiles.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace imagefix;
namespace fs = std::filesystem;

namespace {

// Folder of kept inputs under the source tree; each name is appended straight after its closing
// slash.
const std::string kRegressions = std::string(GAME_SOURCE_DIR) + "/fuzz/image-regressions/";

// The path of a kept input. A missing file reads as no bytes and is refused
// like a bad one, so its absence is a failure of the test that names it.
std::string keptInput(const std::string& name)
{
    const std::string path = kRegressions + name;
    // The failure is recorded without stopping the test, and the path is still returned, so the
    // caller's read or load goes on and is refused in its own way.
    if (!fs::is_regular_file(path)) ADD_FAILURE() << "kept input missing: " << path;
    return path;
}

// Fits: the header reads and passes imageLimitProblem. TooLarge: it reads but that check refuses
// it. BadHeader: readImageHeader itself sets a problem, so format and size are not checked.
enum class Verdict { Fits, BadHeader, TooLarge };

// One header to read. The name is passed with the bytes, so its extension, or the lack of one,
// takes part in the verdict. Format, width, height and pixels are only compared when the verdict
// is not BadHeader.
struct HeaderCase {
    std::string what;
    std::string name;
    Bytes bytes;
    Verdict verdict;
    ImageFormat format = ImageFormat::None;
    std::uint32_t width = 0, height = 0;
    std::uint64_t pixels = 0;  // 0: width x height
};

// Takes the bytes by value and returns the changed copy. at() throws on an offset outside the
// buffer rather than writing past it.
Bytes withByte(Bytes b, std::size_t at, unsigned char value)
{
    b.at(at) = value;
    return b;
}

// Value of each pixel of frame f, used as the pixel function for GIF fixtures. For example, (2, 4,
// 0) gives 2 + 12 + 0 = 14, and the same pixel in frame 1 gives 19, so frames can be told apart.
auto flat = [](int x, int y, int f) { return x + 3 * y + 5 * f; };

// A GIF of one width x height image with a 4-colour table whose LZW data are
// the codes given, packed with the widths a decoder reads them at.
Bytes gifWithCodes(unsigned width, unsigned height, const std::vector<unsigned>& codes)
{
    // Screen and image share one size, and every colour-table entry is the same, so only the LZW
    // stream differs between cases.
    Bytes b;
    append(b, "GIF89a");
    put16le(b, width);
    put16le(b, height);
    b.insert(b.end(), {0x81, 0, 0});  // global table of 4 entries
    // 4 entries of 3 bytes each.
    b.resize(b.size() + 12, 0x80);
    // Image descriptor: separator, then left and top at 0 and the size of the screen, so the image
    // fills it exactly.
    b.push_back(0x2C);
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, width);
    put16le(b, height);
    // Packed flags 0: no local colour table and no interlace.
    b.push_back(0);
    b.push_back(2);  // code size: clear 4, end 5, first entry 6
    Bytes data;
    // Codes start one bit wider than the code size (3 bits), and the first free table entry is 6,
    // one past the end code.
    unsigned bitWidth = 3, next = 6, count = 0;
    std::uint32_t bits = 0;
    bool first = true;
    for (unsigned code : codes) {
        // Codes are packed least significant bit first: each new code goes above the bits still
        // waiting to be written.
        bits |= code << count;
        count += bitWidth;
        // Only whole bytes are emitted. Up to 7 bits stay in `bits` for the next code.
        while (count >= 8) {
            data.push_back(static_cast<unsigned char>(bits));
            bits >>= 8;
            count -= 8;
        }
        // A clear code resets the width and the next entry, and the code after it adds no entry.
        if (code == 4) {
            bitWidth = 3;
            next = 6;
            first = true;
        } else if (first) {
            first = false;
        } else if (next < 4096 && ++next == (1u << bitWidth) && bitWidth < 12) {
            ++bitWidth;
        }
    }
    // The last partial byte goes out with its high bits zero.
    if (count > 0) data.push_back(static_cast<unsigned char>(bits));
    imagefix::appendGifSubBlocks(b, data);
    b.push_back(0x3B);
    return b;
}

// The GIF of one image cut before its sub-blocks' terminator, followed by a
// sub-block declaring `declared` bytes of which `present` are there, and the
// end of the file.
Bytes gifSubBlockAfterEnd(Bytes b, unsigned declared, unsigned present)
{
    b.resize(b.size() - 2);  // the terminator and the trailer
    // Length byte `declared`, then only `present` filler bytes. With present below declared, the
    // file ends inside the sub-block. Either way, no terminator or trailer follows.
    b.push_back(static_cast<unsigned char>(declared));
    b.resize(b.size() + present, 0x55);
    return b;
}

// Clear code 4, `literals` zeros, end code 5. With 4091 literals, the first adds no entry and the
// other 4090 take next from 6 to 4096, which fills the table.
std::vector<unsigned> clearThenLiterals(unsigned literals)
{
    std::vector<unsigned> codes{4};
    codes.insert(codes.end(), literals, 0);
    codes.push_back(5);
    return codes;
}

// Literal codes up to a full code table (4096 entries) without a clear
// code, then the codes given, read at 12 bits.
std::vector<unsigned> fullTableThen(const std::vector<unsigned>& codes)
{
    // The same 4091 literals fill the table, so `codes` are packed at the 12 bits reached when
    // next hit 2048, and no clear comes before them.
    std::vector<unsigned> all{4};
    all.insert(all.end(), 4091, 0);
    all.insert(all.end(), codes.begin(), codes.end());
    all.push_back(5);
    return all;
}

// A GIF of one 2 x 2 image on a width x height screen, then an image as
// large as the screen whose data the header check does not reach.
Bytes gifSecondImage(unsigned width, unsigned height)
{
    Bytes b = gif(static_cast<int>(width), static_cast<int>(height), 1, flat, 2, 2);
    b.pop_back();  // the trailer
    // A second descriptor as large as the screen. Its LZW stream is a single 2-byte sub-block,
    // then the terminator and the trailer.
    b.push_back(0x2C);
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, width);
    put16le(b, height);
    b.insert(b.end(), {0, 8, 2, 0x00, 0x03, 0, 0x3B});  // clear and end codes
    return b;
}

// Tag type, so that `bytes | cutBy(n)` reads as dropping the last n bytes.
struct CutBy {
    std::size_t size;
};
CutBy cutBy(std::size_t size) { return {size}; }

// The PSD with its declared size replaced.
Bytes psdSized(Bytes b, std::uint32_t width, std::uint32_t height)
{
    // Height at offset 14 and width at 18, each big-endian. For example, 30000 = 0x7530 is written
    // as 00 00 75 30.
    for (int i = 0; i < 4; ++i) {
        b[14 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(height >> (24 - 8 * i));
        b[18 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(width >> (24 - 8 * i));
    }
    return b;
}
// The bytes without their last `size` bytes.
Bytes operator|(Bytes b, CutBy cut)
{
    // Cutting more than there is leaves an empty buffer instead of wrapping the unsigned size.
    b.resize(b.size() - std::min(cut.size, b.size()));
    return b;
}

// The TIFF with the entry count of its first directory replaced.
Bytes tiffEntryCount(Bytes b, unsigned count)
{
    // The offset of the first directory is read little-endian from bytes 4 to 6 only, so it must
    // lie below 2^24. The count is written back in the same order.
    const std::size_t directory = b[4] | (b[5] << 8) | (b[6] << 16);
    b[directory] = static_cast<unsigned char>(count);
    b[directory + 1] = static_cast<unsigned char>(count >> 8);
    return b;
}

// The TIFF whose first directory's entry of tag `from` becomes one of tag
// `to`, and, when value is not -1, gets that value.
Bytes tiffRetag(Bytes b, unsigned from, unsigned to, long value = -1)
{
    // Walks the 12-byte entries after the 2-byte count. Only the first entry with tag `from` is
    // changed, and the value goes into the low byte at entry offset 8.
    const std::size_t directory = b[4] | (b[5] << 8) | (b[6] << 16);
    const unsigned entries = b[directory] | (b[directory + 1] << 8);
    for (std::size_t e = directory + 2; e < directory + 2 + 12 * entries; e += 12)
        if (static_cast<unsigned>(b[e] | (b[e + 1] << 8)) == from) {
            b[e] = static_cast<unsigned char>(to);
            b[e + 1] = static_cast<unsigned char>(to >> 8);
            if (value >= 0) b[e + 8] = static_cast<unsigned char>(value);
            break;
        }
    return b;
}

// The one-page TIFF whose next directory is its first again.
Bytes tiffLoop(Bytes b)
{
    // Copies the first directory's offset (bytes 4 to 7) over the file's last four bytes, which
    // the comment above takes as the one directory's next-directory offset.
    std::copy(b.begin() + 4, b.begin() + 8, b.end() - 4);
    return b;
}

// The TIFF whose first directory's entry of tag `tag`, a LONG held in the
// entry, gets the value given.
Bytes tiffLong(Bytes b, unsigned tag, std::uint32_t value)
{
    // Unlike tiffRetag there is no break, so every entry with the tag gets the value, written
    // little-endian over the four bytes at entry offset 8.
    const std::size_t directory = b[4] | (b[5] << 8) | (b[6] << 16);
    const unsigned entries = b[directory] | (b[directory + 1] << 8);
    for (std::size_t e = directory + 2; e < directory + 2 + 12 * entries; e += 12)
        if (static_cast<unsigned>(b[e] | (b[e + 1] << 8)) == tag)
            for (int i = 0; i < 4; ++i) b[e + 8 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    return b;
}

// Where the first coded row of a run-length PSD without resources starts,
// after the table of `rows` row lengths.
std::size_t psdFirstRow(std::size_t rows) { return 26 + 12 + 2 + 2 * rows; }

// A PCX header alone declaring width x height in `planes` planes of `bits`
// bits, with lines as long as the picture's.
Bytes pcxHeaderOnly(unsigned width, unsigned height, unsigned bits, unsigned planes)
{
    // Starts from a 2 x 2 file and keeps the first 128 bytes, so the declared size has no pixels
    // behind it.
    Bytes b = pcxFile(2, 2, bits, planes);
    b.resize(128);
    // Edges are stored as the size minus one, little-endian: a width of 4096 is written as 4095.
    b[8] = static_cast<unsigned char>(width - 1);
    b[9] = static_cast<unsigned char>((width - 1) >> 8);
    b[10] = static_cast<unsigned char>(height - 1);
    b[11] = static_cast<unsigned char>((height - 1) >> 8);
    // Bytes in a line, rounded up: 38 pixels at 1 bit give (38 + 7) / 8 = 5, and 4096 at 8 bits
    // give 4096.
    const unsigned line = (width * bits + 7) / 8;
    b[66] = static_cast<unsigned char>(line);
    b[67] = static_cast<unsigned char>(line >> 8);
    return b;
}

// A DDS of width x height in the Direct3D float format `code`, `bytes` bytes
// a pixel, with all its pixels.
Bytes ddsFloats(std::uint32_t width, std::uint32_t height, unsigned char code, unsigned bytes)
{
    // Computed in long long: 65535 * 65535 * 2 would overflow a 32-bit int.
    const long long size = static_cast<long long>(width) * height * bytes;
    // The format code is the first byte of the FourCC string, with the other three zero. The same
    // size is passed for both size arguments of the fixture.
    return ddsFile(width, height, std::string{static_cast<char>(code), 0, 0, 0}, 32, size, size);
}

// The DDS with its header flags and its pixel format's bit count replaced.
Bytes ddsPitchFlags(Bytes b, std::uint32_t flags, std::uint32_t bitCount)
{
    // The header flags are at offset 8 and the pixel format's bit count at 88, both little-endian.
    for (std::size_t i = 0; i < 4; ++i) {
        b[8 + i] = static_cast<unsigned char>(flags >> (8 * i));
        b[88 + i] = static_cast<unsigned char>(bitCount >> (8 * i));
    }
    return b;
}

// The bytes a DXT1 DDS of width x height needs for `levels` of its mipmaps.
long long dxt1Chain(std::uint32_t width, std::uint32_t height, unsigned levels)
{
    // Each level halves both sides, never below 1, and takes 8 bytes per 4 x 4 block, rounding up.
    // For 256 x 256 and 9 levels: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 43704 bytes.
    // Those levels hold 65536 + 16384 + ... + 1 = 87381 pixels.
    long long bytes = 0;
    for (unsigned level = 0; level < levels; ++level) {
        const std::uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        bytes += static_cast<long long>((w + 3) / 4) * ((h + 3) / 4) * 8;
    }
    return bytes;
}

// A PCX header declaring 65535 x 65535, with a line of 65535 bytes.
Bytes pcxLarge()
{
    // The header is kept and the sizes are changed, so the file has far fewer pixel bytes than it
    // declares.
    Bytes b = pcxFile(2, 2);
    b[8] = b[10] = 0xFE;  // right and bottom edges 65534
    b[9] = b[11] = 0xFF;
    b[66] = b[67] = 0xFF;
    return b;
}

// Built anew on each call. Both ImageHeader tests walk the same list, so a case added here is also
// cut at every prefix.
std::vector<HeaderCase> headerCases()
{
    const Bytes png = pngHeader(300, 200);
    const Bytes jpeg = jpegMarkers(640, 480);
    const Bytes tga = tgaHeader(2, 8, 8, 24);
    Bytes noIhdr = png;
    // Byte 12 is the first letter of the first chunk's type, after the 8-byte signature and the
    // 4-byte length.
    noIhdr[12] = 'X';
    Bytes bmpBigOffset = bmpHeader(4, 4);
    bmpBigOffset[10] = 0xE8;  // 1000: past the end
    bmpBigOffset[11] = 0x03;
    Bytes gifOutside = gif(20, 10, 1, flat, 20, 10);
    // 13 bytes of screen descriptor, then the colour table, then 5 bytes into the image descriptor
    // (separator, left, top): the low byte of the image's width.
    gifOutside[13 + 768 + 5] = 21;  // the image's width, one past the screen
    Bytes tgaLongId = tga;
    // The id length leads the header; 200 bytes of id are far more than the file holds.
    tgaLongId[0] = 200;
    return {
        {"PNG", "a.png", png, Verdict::Fits, ImageFormat::Png, 300, 200},
        {"PNG at the pixel budget", "a.png", pngHeader(4096, 4096), Verdict::Fits, ImageFormat::Png, 4096, 4096},
        {"PNG one row past the pixel budget", "a.png", pngHeader(4096, 4097), Verdict::TooLarge, ImageFormat::Png,
         4096, 4097},
        {"PNG wider than the largest texture", "a.png", pngHeader(16385, 1), Verdict::TooLarge, ImageFormat::Png,
         16385, 1},
        {"grey PNG declaring 65536 x 65536", "a.png", readFile(keptInput("grey-65536x65536.png")),
         Verdict::TooLarge, ImageFormat::Png, 65536, 65536},
        {"grey PNG declaring 32768 x 32768", "a.png", readFile(keptInput("grey-32768x32768.png")),
         Verdict::TooLarge, ImageFormat::Png, 32768, 32768},
        {"RGBA PNG declaring 32768 x 32768", "a.png", readFile(keptInput("rgba-32768x32768.png")),
         Verdict::TooLarge, ImageFormat::Png, 32768, 32768},
        {"PNG of width 0", "a.png", pngHeader(0, 5), Verdict::BadHeader},
        {"PNG wider than 2^31 - 1", "a.png", pngHeader(0x80000000u, 5), Verdict::BadHeader},
        {"PNG whose first chunk is not IHDR", "a.png", noIhdr, Verdict::BadHeader},
        {"PNG cut inside IHDR", "a.png", Bytes(png.begin(), png.begin() + 24), Verdict::BadHeader},

        {"BMP", "a.bmp", bmpHeader(4, 3), Verdict::Fits, ImageFormat::Bmp, 4, 3},
        {"BMP with rows top first", "a.bmp", bmpHeader(4, -3), Verdict::Fits, ImageFormat::Bmp, 4, 3},
        {"OS/2 BMP", "a.bmp", os2Bmp(5, 2), Verdict::Fits, ImageFormat::Bmp, 5, 2},
        {"BMP declaring a height of INT_MIN", "a.bmp", readFile(keptInput("height-intmin.bmp")),
         Verdict::BadHeader},
        {"90-byte BMP declaring 65535 x 65535", "a.bmp", readFile(keptInput("flare-65535x65535.bmp")),
         Verdict::TooLarge, ImageFormat::Bmp, 65535, 65535},
        {"BMP of negative width", "a.bmp", bmpHeader(-4, 3), Verdict::BadHeader},
        {"BMP of height 0", "a.bmp", bmpHeader(4, 0), Verdict::BadHeader},
        {"BMP run-length coded in 24 bits", "a.bmp", bmpHeader(4, 3, 24, 1), Verdict::BadHeader},
        {"BMP of 12 bits a pixel", "a.bmp", bmpHeader(4, 3, 12), Verdict::BadHeader},
        {"BMP palette of 257 colours", "a.bmp", bmpHeader(4, 3, 8, 0, 257), Verdict::BadHeader},
        {"BMP pixel data past the end", "a.bmp", bmpBigOffset, Verdict::BadHeader},
        {"BMP header of an unknown size", "a.bmp", withByte(bmpHeader(4, 3), 14, 41), Verdict::BadHeader},

        {"JPEG", "a.jpg", jpeg, Verdict::Fits, ImageFormat::Jpeg, 640, 480},
        {"JPEG as large as it goes", "a.jpeg", jpegMarkers(65535, 65535), Verdict::TooLarge, ImageFormat::Jpeg,
         65535, 65535},
        {"JPEG with its height after the first scan", "a.jpg", jpegMarkers(640, 0), Verdict::BadHeader},
        {"JPEG of two components", "a.jpg", jpegMarkers(64, 64, 2), Verdict::BadHeader},
        {"JPEG of 100 scans", "a.jpg", jpegMarkers(64, 64, 3, 100), Verdict::Fits, ImageFormat::Jpeg, 64, 64},
        {"JPEG of 101 scans", "a.jpg", jpegMarkers(64, 64, 3, 101), Verdict::BadHeader},
        {"JPEG without a frame header", "a.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, Verdict::BadHeader},

        {"GIF of three images", "a.gif", gif(20, 10, 3, flat), Verdict::Fits, ImageFormat::Gif, 20, 10, 600},
        // DevIL makes each image a picture of the screen's size, however
        // small its rectangle.
        {"GIF of one 3 x 3 image on an 8272 x 11580 screen", "a.gif", gif(8272, 11580, 1, flat, 3, 3),
         Verdict::TooLarge, ImageFormat::Gif, 8272, 11580},
        {"GIF of 24 small images on a 1024 x 1024 screen", "a.gif", gif(1024, 1024, 24, flat, 2, 2), Verdict::Fits,
         ImageFormat::Gif, 1024, 1024, 24 * 1024 * 1024},
        {"GIF of 25 small images on a 1024 x 1024 screen", "a.gif", gif(1024, 1024, 25, flat, 2, 2),
         Verdict::TooLarge, ImageFormat::Gif, 1024, 1024, 25 * 1024 * 1024},
        {"GIF of small images on a screen at the budget", "a.gif", gif(4096, 4096, 9, flat, 2, 2), Verdict::TooLarge,
         ImageFormat::Gif, 4096, 4096, 2 * 4096 * 4096},
        {"kept GIF of eight 3 x 3 images on a 4096 x 4096 screen", "a.gif",
         readFile(keptInput("gif-8-images-of-3x3-on-a-4096x4096-screen.gif")), Verdict::TooLarge, ImageFormat::Gif,
         4096, 4096, 2 * 4096 * 4096},
        {"GIF whose second image passes the budget", "a.gif", gifSecondImage(4096, 4096), Verdict::TooLarge,
         ImageFormat::Gif, 4096, 4096, 2 * 4096 * 4096},
        {"GIF of 1025 images", "a.gif", gif(2, 2, 1025, flat), Verdict::BadHeader},
        {"GIF image outside its screen", "a.gif", gifOutside, Verdict::BadHeader},
        {"GIF whose codes repeat the entry being made", "a.gif", gifWithCodes(2, 2, {4, 1, 6, 5}), Verdict::Fits,
         ImageFormat::Gif, 2, 2},
        {"GIF code naming no entry yet", "a.gif", gifWithCodes(2, 2, {4, 1, 7, 5}), Verdict::BadHeader},
        {"GIF codes giving more pixels than the image", "a.gif", gifWithCodes(1, 1, {4, 1, 1, 5}),
         Verdict::BadHeader},
        {"GIF image without data", "a.gif", gifWithCodes(2, 2, {}), Verdict::BadHeader},
        {"GIF image data without the end code", "a.gif", gifWithCodes(2, 2, {4, 1, 2}), Verdict::BadHeader},
        {"GIF whose data after the end code end inside a sub-block", "a.gif",
         gifSubBlockAfterEnd(gifWithCodes(2, 2, {4, 1, 2, 3, 0, 5}), 44, 33), Verdict::BadHeader},
        // Data going on past the end code, even in whole sub-blocks: DevIL
        // does not stop at the end code and writes past its picture.
        {"GIF whose data after the end code end after a whole sub-block", "a.gif",
         gifSubBlockAfterEnd(gifWithCodes(2, 2, {4, 1, 2, 3, 0, 5}), 33, 33), Verdict::BadHeader},
        {"GIF filling its code table", "a.gif", gifWithCodes(64, 64, clearThenLiterals(4091)), Verdict::Fits,
         ImageFormat::Gif, 64, 64},
        {"GIF going on past a full code table without a clear code", "a.gif",
         gifWithCodes(64, 64, clearThenLiterals(4092)), Verdict::Fits, ImageFormat::Gif, 64, 64},
        {"GIF naming an entry of its full code table", "a.gif", gifWithCodes(64, 64, fullTableThen({4000, 6})),
         Verdict::Fits, ImageFormat::Gif, 64, 64},
        {"GIF without an image", "a.gif", Bytes(gifOutside.begin(), gifOutside.begin() + 13 + 768),
         Verdict::BadHeader},

        {"TGA", "a.tga", tga, Verdict::Fits, ImageFormat::Tga, 8, 8},
        {"TGA under another of its extensions", "a.VST", tga, Verdict::Fits, ImageFormat::Tga, 8, 8},
        {"TGA content without a TGA name", "a.img", tga, Verdict::BadHeader},
        {"colour-mapped TGA", "a.tga", tgaHeader(1, 8, 8, 8, 1, 256, 24), Verdict::Fits, ImageFormat::Tga, 8, 8},
        {"TGA colour map of 300 entries", "a.tga", tgaHeader(1, 8, 8, 8, 1, 300, 24), Verdict::BadHeader},
        {"colour-mapped TGA of 16-bit indices", "a.tga", tgaHeader(1, 8, 8, 16, 1, 256, 24), Verdict::BadHeader},
        {"TGA of an image type not read", "a.tga", tgaHeader(32, 8, 8, 8), Verdict::BadHeader},
        {"TGA id field past the end", "a.tga", tgaLongId, Verdict::BadHeader},

        {"DDS of DXT1", "a.dds", ddsFile(37, 23), Verdict::Fits, ImageFormat::Dds, 37, 23},
        {"DDS of DXT5 without an extension", "Textures/a", ddsFile(37, 23, "DXT5"), Verdict::Fits, ImageFormat::Dds,
         37, 23},
        // Flags 0x8 give a pitch, 0x80000 a linear size. DevIL sizes the data
        // of a pitch by the bit count, which DXT leaves at anything.
        {"DDS of DXT1 whose flags give a pitch", "a.dds", ddsPitchFlags(ddsFile(64, 64), 0x1007 | 0x8, 0),
         Verdict::BadHeader},
        {"DDS of DXT1 whose flags give a pitch with a bit count that wraps", "a.dds",
         ddsPitchFlags(ddsFile(64, 64), 0x1007 | 0x8, 0x47000000), Verdict::BadHeader},
        {"DDS of DXT1 whose flags give a pitch and a linear size", "a.dds",
         ddsPitchFlags(ddsFile(64, 64), 0x1007 | 0x8 | 0x80000, 0), Verdict::Fits, ImageFormat::Dds, 64, 64},
        {"DDS of DXT1 whose flags give neither", "a.dds", ddsPitchFlags(ddsFile(64, 64), 0x1007, 0x47000000),
         Verdict::Fits, ImageFormat::Dds, 64, 64},
        {"uncompressed DDS whose flags give a pitch", "a.dds", ddsPitchFlags(ddsFile(37, 23, "", 32), 0x1007 | 0x8, 32),
         Verdict::Fits, ImageFormat::Dds, 37, 23},
        {"uncompressed DDS", "a.dds", ddsFile(37, 23, "", 32), Verdict::Fits, ImageFormat::Dds, 37, 23},
        {"DDS cube map of six faces", "a.dds", ddsFile(64, 64, "DXT1", 32, 6 * 2048, -1, 0, 0xFE00), Verdict::Fits,
         ImageFormat::Dds, 64, 64, 6 * 64 * 64},
        {"DDS one row past the budget", "a.dds", ddsFile(4096, 4097), Verdict::TooLarge, ImageFormat::Dds, 4096, 4097},
        {"DDS with its mipmaps counts them", "a.dds", ddsFile(256, 256, "DXT1", 32, dxt1Chain(256, 256, 9), -1, 9),
         Verdict::Fits, ImageFormat::Dds, 256, 256, 87381},
        {"DDS of a mipmap count its flags do not give", "a.dds",
         withByte(ddsFile(256, 256, "DXT1", 32, dxt1Chain(256, 256, 9), -1, 9), 10, 0x08), Verdict::Fits,
         ImageFormat::Dds, 256, 256},
        {"DDS at the budget with its mipmaps", "a.dds", ddsFile(4096, 4096, "DXT1", 32, -1, -1, 13), Verdict::Fits,
         ImageFormat::Dds, 4096, 4096, 22369621},
        {"DDS cube map of six faces with their mipmaps", "a.dds",
         ddsFile(64, 64, "DXT1", 32, 6 * dxt1Chain(64, 64, 7), -1, 7, 0xFE00), Verdict::Fits, ImageFormat::Dds, 64, 64,
         6 * 5461},
        // DevIL makes a picture of 12 or 16 bytes a pixel of them.
        {"DDS of 16-bit floats counts each pixel twice", "a.dds", ddsFloats(64, 64, 0x6F, 2), Verdict::Fits,
         ImageFormat::Dds, 64, 64, 2 * 64 * 64},
        {"DDS of 16-bit floats at the budget", "a.dds", ddsFloats(4096, 4096, 0x6F, 2), Verdict::TooLarge,
         ImageFormat::Dds, 4096, 4096, 2 * 4096 * 4096},
        {"DDS whose linear size is less than its picture", "a.dds", ddsFile(37, 23, "DXT1", 32, -1, 8),
         Verdict::BadHeader},
        {"uncompressed DDS whose linear size is less than its picture", "a.dds", ddsFile(37, 23, "", 32, -1, 16),
         Verdict::BadHeader},
        {"DDS whose linear size is past the end", "a.dds", ddsFile(37, 23, "DXT1", 32, -1, 0x7FFFFFFF),
         Verdict::BadHeader},
        {"DDS data cut short", "a.dds", ddsFile(37, 23, "DXT1", 32, 100), Verdict::BadHeader},
        {"DDS declaring 65535 x 65535", "a.dds", ddsFile(65535, 65535, "DXT1", 32, 8, 8), Verdict::BadHeader},
        {"DDS of 0 bits a pixel", "a.dds", ddsFile(37, 23, "", 0, 4096), Verdict::BadHeader},
        {"DDS of an unknown FourCC", "a.dds", ddsFile(37, 23, "ABCD"), Verdict::BadHeader},
        {"DDS of more mipmaps than its size has", "a.dds", ddsFile(4, 4, "DXT1", 32, 64, -1, 8), Verdict::BadHeader},
        {"DDS volume texture", "a.dds", ddsFile(64, 64, "DXT1", 32, 4 * 2048, -1, 0, 0x200000, 4), Verdict::BadHeader},
        {"DDS with a depth but no volume flags", "a.dds", withByte(ddsFile(6, 5, "", 32, 6 * 5 * 4 * 3), 24, 3),
         Verdict::BadHeader},
        {"DDS cube map of two faces", "a.dds", ddsFile(64, 64, "DXT1", 32, 6 * 2048, -1, 0, 0x2A00),
         Verdict::BadHeader},

        {"TIFF", "a.tif", tiffFile({{37, 23, 5}}), Verdict::Fits, ImageFormat::Tiff, 37, 23},
        // libtiff decodes whole tiles: the tiles count in full.
        {"tiled TIFF without an extension", "Textures/a", tiffFile({{40, 20, 2, 3, 0, 0, true}}), Verdict::Fits,
         ImageFormat::Tiff, 40, 20, 48 * 32},
        {"TIFF of one 8192 x 4096 tile on a 16 x 16 page", "a.tif",
         tiffLong(tiffLong(tiffFile({{16, 16, 2, 3, 0, 0, true}}), 322, 8192), 323, 4096), Verdict::TooLarge,
         ImageFormat::Tiff, 16, 16, 8192 * 4096},
        {"TIFF of 16 bits in four samples", "a.tif", tiffFile({{37, 23, 5, 4, 0, 0, false, 16}}), Verdict::Fits,
         ImageFormat::Tiff, 37, 23},
        {"TIFF of 16 bits in five samples", "a.tif", tiffFile({{37, 23, 5, 5, 0, 0, false, 16}}), Verdict::BadHeader},
        {"TIFF of eight samples", "a.tif", tiffFile({{37, 23, 5, 8}}), Verdict::Fits, ImageFormat::Tiff, 37, 23},
        {"TIFF of nine samples", "a.tif", tiffFile({{37, 23, 5, 9}}), Verdict::BadHeader},
        {"TIFF of two pages counts both", "a.tiff", tiffFile({{37, 23, 5}, {10, 10, 10}}), Verdict::Fits,
         ImageFormat::Tiff, 37, 23, 37 * 23 + 100},
        {"TIFF one row past the budget", "a.tif", tiffFile({{4096, 4097, 4097, 1, 0, 1}}), Verdict::TooLarge,
         ImageFormat::Tiff, 4096, 4097},
        {"TIFF strip past the end", "a.tif", tiffFile({{37, 23, 5, 3, 100000}}), Verdict::BadHeader},
        {"TIFF of more strips than its rows per strip give", "a.tif", tiffRetag(tiffFile({{37, 23, 12}}), 278, 278, 23),
         Verdict::BadHeader},
        {"TIFF of one strip without rows per strip", "a.tif", tiffRetag(tiffFile({{37, 23, 23}}), 278, 304),
         Verdict::BadHeader},
        {"TIFF without its photometric interpretation", "a.tif", tiffRetag(tiffFile({{37, 23, 5}}), 262, 518),
         Verdict::BadHeader},
        {"TIFF tile past the end", "a.tif", tiffFile({{40, 20, 2, 3, 100000, 0, true}}), Verdict::BadHeader},
        {"TIFF declaring 65535 x 65535", "a.tif", tiffFile({{65535, 65535, 65535, 3, 0, 1}}), Verdict::TooLarge,
         ImageFormat::Tiff, 65535, 65535},
        {"TIFF directory past the end", "a.tif", withByte(tiffFile({{4, 4}}), 6, 0x10), Verdict::BadHeader},
        {"TIFF directory of 65535 entries", "a.tif", tiffEntryCount(tiffFile({{4, 4}}), 0xFFFF), Verdict::BadHeader},
        {"TIFF whose directories loop", "a.tif", tiffLoop(tiffFile({{4, 4}})), Verdict::BadHeader},
        {"TIFF giving its width twice", "a.tif", tiffRetag(tiffFile({{4, 4}}), 257, 256), Verdict::BadHeader},

        {"PSD", "a.psd", psdFile(37, 23), Verdict::Fits, ImageFormat::Psd, 37, 23},
        {"run-length coded PSD with a resource", "a.psd", psdFile(37, 23, true, psdResource(0x3ED, "", 16, 16)),
         Verdict::Fits, ImageFormat::Psd, 37, 23},
        {"PSD resource whose name runs past its section", "a.psd",
         psdFile(37, 23, false, psdResource(0x3ED, std::string(201, 'n'), 0, 0) | cutBy(14)), Verdict::BadHeader},
        {"PSD resource whose size runs past its section", "a.psd",
         psdFile(37, 23, false, psdResource(0x40F, "", 1000, 16)),
         Verdict::BadHeader},
        {"PSD row giving fewer bytes than a row", "a.psd", withByte(psdFile(37, 23, true), psdFirstRow(23 * 3), 9),
         Verdict::BadHeader},
        {"PSD pixels cut short", "a.psd", psdFile(37, 23) | cutBy(37 * 23 * 3), Verdict::BadHeader},
        {"PSD declaring 30000 x 30000", "a.psd", psdSized(psdFile(2, 2), 30000, 30000), Verdict::BadHeader},
        {"PSD of 32 bits a channel", "a.psd", withByte(psdFile(37, 23), 23, 32), Verdict::BadHeader},

        {"PCX", "a.pcx", pcxFile(38, 23), Verdict::Fits, ImageFormat::Pcx, 38, 23},
        {"PCX of one bit in four planes", "a.pcx", pcxFile(38, 23, 1, 4), Verdict::Fits, ImageFormat::Pcx, 38, 23},
        {"PCX of 8 bits in four planes", "a.pcx", pcxFile(38, 23, 8, 4), Verdict::Fits, ImageFormat::Pcx, 38, 23},
        {"PCX line shorter than its picture", "a.pcx", pcxFile(38, 23, 1, 4, 2), Verdict::BadHeader},
        // DevIL makes a picture of a byte a plane before it finds it cannot
        // read these.
        {"PCX of 8 bits in two planes", "a.pcx", pcxFile(38, 23, 8, 2), Verdict::BadHeader},
        {"PCX of 4 bits in one plane", "a.pcx", pcxFile(38, 23, 4, 1), Verdict::BadHeader},
        {"PCX of one bit in one plane", "a.pcx", pcxFile(38, 23, 1, 1), Verdict::BadHeader},
        {"PCX header of 4096 x 4096 in 255 planes", "a.pcx", pcxHeaderOnly(4096, 4096, 8, 255), Verdict::BadHeader},
        {"PCX whose right edge is left of its left edge", "a.pcx", withByte(pcxFile(38, 23), 4, 100),
         Verdict::BadHeader},
        {"PCX declaring 65535 x 65535", "a.pcx", pcxLarge(), Verdict::TooLarge, ImageFormat::Pcx, 65535, 65535},

        {"PPM", "a.ppm", pnmFile("P6\n37 23\n255\n", 37 * 23 * 3), Verdict::Fits, ImageFormat::Pnm, 37, 23},
        {"PBM", "a.pbm", pnmFile("P4\n37 23\n", 5 * 23), Verdict::Fits, ImageFormat::Pnm, 37, 23},
        {"PGM with comment lines, without an extension", "Textures/a",
         pnmFile("P5\n# one\n# two\n37 23\n255\n", 37 * 23),
         Verdict::Fits, ImageFormat::Pnm, 37, 23},
        {"text PPM", "a.ppm", pnmFile("P3\n1 1\n255\n1 2 3\n", 0), Verdict::BadHeader},
        {"PPM of 16 bits a sample", "a.ppm", pnmFile("P6\n2 2\n65535\n", 24), Verdict::BadHeader},
        {"PPM pixels cut short", "a.ppm", pnmFile("P6\n37 23\n255\n", 37 * 23 * 3 - 1), Verdict::BadHeader},
        {"PPM declaring 60000 x 60000", "a.ppm", pnmFile("P6\n60000 60000\n255\n", 100), Verdict::BadHeader},
        {"PPM whose header has tabs", "a.ppm", pnmFile("P6\t37\t23\t255\n", 37 * 23 * 3), Verdict::BadHeader},
        {"PPM with a comment after its size", "a.ppm", pnmFile("P6\n37 23\n# c\n255\n", 37 * 23 * 3),
         Verdict::BadHeader},

        {"PNG named as a BMP", "a.bmp", png, Verdict::BadHeader},
        {"BMP named as a PNG", "a.png", bmpHeader(4, 3), Verdict::BadHeader},
        {"PNG under an extension of another format", "a.sgi", png, Verdict::Fits, ImageFormat::Png, 300, 200},
        {"PNG without an extension", "Textures/a", png, Verdict::Fits, ImageFormat::Png, 300, 200},
        {"PNG in a folder with a dot", "dir.bmp/a", png, Verdict::Fits, ImageFormat::Png, 300, 200},
        {"PNG with an upper-case extension", "A.PNG", png, Verdict::Fits, ImageFormat::Png, 300, 200},
        {"text", "a.txt", Bytes{'h', 'e', 'l', 'l', 'o'}, Verdict::BadHeader},
        {"nothing", "a.png", Bytes{}, Verdict::BadHeader},
    };
}

} // namespace

// Runs each case through readImageHeader, then the fitting ones through the size limit.
TEST(ImageHeader, FormatSizeAndVerdictOfEachHeader)
{
    for (const HeaderCase& c : headerCases()) {
        SCOPED_TRACE(c.what);
        const ImageHeader header = readImageHeader(c.bytes.data(), c.bytes.size(), c.name);
        if (c.verdict == Verdict::BadHeader) {
            EXPECT_NE(header.problem, nullptr);
            continue;
        }
        // ASSERT ends the whole test, not just this case: the later checks would compare fields of
        // a header that did not read. A non-null problem is printed with the failure.
        ASSERT_EQ(header.problem, nullptr) << header.problem;
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        // A case that gives no pixel count expects width times height. GIF, DDS and TIFF cases
        // give their own count, such as 600 for three 20 x 10 images.
        EXPECT_EQ(header.pixels, c.pixels ? c.pixels : std::uint64_t(c.width) * c.height);
        // 16384 is the largest side: the 16385 x 1 PNG is refused by this call, while 4096 x 4096
        // fits and 4096 x 4097 passes the pixel budget and is refused.
        const char* limit = imageLimitProblem(header, 16384);
        if (c.verdict == Verdict::Fits)
            EXPECT_EQ(limit, nullptr) << limit;
        else
            EXPECT_NE(limit, nullptr);
    }
}

// Every prefix of every header, each in a buffer of exactly its size, so that
// a read past the end shows under ASan; a cut header is refused or still
// gives the full header's size.
TEST(ImageHeader, EveryCutOfAHeaderIsReadWithinItsBytes)
{
    for (const HeaderCase& c : headerCases()) {
        SCOPED_TRACE(c.what);
        const ImageHeader whole = readImageHeader(c.bytes.data(), c.bytes.size(), c.name);
        // At most 4096 prefixes per case, so large kept inputs stay quick.
        for (std::size_t n = 0; n < std::min<std::size_t>(c.bytes.size(), 4096); ++n) {
            // Each prefix is copied into an allocation of exactly n bytes (one byte for the empty
            // prefix), so a read of byte n falls outside it.
            std::unique_ptr<unsigned char[]> cut(new unsigned char[n ? n : 1]);
            std::copy(c.bytes.begin(), c.bytes.begin() + static_cast<long>(n), cut.get());
            const ImageHeader header = readImageHeader(cut.get(), n, c.name);
            // A cut may be refused, and a case whose whole header is bad has no size to compare.
            // Only when both read must the sizes agree.
            if (header.problem || whole.problem) continue;
            EXPECT_EQ(header.width, whole.width) << n << " bytes";
            EXPECT_EQ(header.height, whole.height) << n << " bytes";
        }
    }
}

namespace {

// Each test gets a GL context and DevIL set to lower-left origin before ilInit. devilPixels turns
// the origin setting on again for its own load.
class ImageLoading : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GlTestContext::ensure());
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ilInit();
    }

    // What DevIL itself reads from the file, as the game once loaded it.
    static bool devilPixels(const std::string& path, int& width, int& height, Bytes& pixels)
    {
        ilEnable(IL_ORIGIN_SET);
        ILuint image = 0;
        // Image names are generated, bound and deleted on every path, so a failed load leaves no
        // DevIL image behind.
        ilGenImages(1, &image);
        ilBindImage(image);
        const bool ok = ilLoadImage(path.c_str());
        if (ok) {
            width = ilGetInteger(IL_IMAGE_WIDTH);
            height = ilGetInteger(IL_IMAGE_HEIGHT);
            // Four bytes a pixel: the picture is copied out as 8-bit RGBA, the form compared with
            // the game's pixels.
            pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
            ilCopyPixels(0, 0, 0, width, height, 1, IL_RGBA, IL_UNSIGNED_BYTE, pixels.data());
        }
        ilDeleteImages(1, &image);
        return ok;
    }

    // The file loads from disk and from memory exactly as DevIL reads it.
    static void expectLoadsAsDevilReadsIt(const std::string& path)
    {
        SCOPED_TRACE(path);
        int width = 0, height = 0;
        Bytes expected;
        ASSERT_TRUE(devilPixels(path, width, height, expected));
        // The file load must carry this pointer into the image, and the memory load, given
        // nullptr, must give back nullptr.
        KFbxTexture* source = reinterpret_cast<KFbxTexture*>(&width);  // only compared
        const Bytes bytes = readFile(path);
        TextureImage* images[2];
        std::string printed;
        {
            Console out;
            images[0] = loadImageFile(path, source);
            images[1] = loadImageData(bytes.data(), bytes.size(), path, nullptr);
            printed = out.text.str();
        }
        EXPECT_EQ(printed, "");
        KFbxTexture* const sources[2] = {source, nullptr};
        // Each image is checked and then freed here; the caller owns both the image and its
        // pixels, freed with delete[].
        for (int i = 0; i < 2; ++i) {
            TextureImage* image = images[i];
            if (!image) {
                ADD_FAILURE() << (i == 0 ? "from the file" : "from memory") << ": not loaded";
                continue;
            }
            EXPECT_EQ(image->width, width);
            EXPECT_EQ(image->height, height);
            EXPECT_EQ(image->source, sources[i]);
            // Reads width x height x 4 bytes from the game's pixels, the length of DevIL's own
            // copy.
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image->pixels));
            delete[] image->pixels;
            delete image;
        }
    }

    // Loading prints one "Could not load: " line with the name and gives nothing.
    static void expectRefused(const std::function<TextureImage*()>& load, const std::string& name)
    {
        // The Console scope holds only the load, so the printed text is just the load's own
        // output.
        TextureImage* image;
        std::string printed;
        {
            Console out;
            image = load();
            printed = out.text.str();
        }
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(printed, "Could not load: " + name + "\n");
    }
};

} // namespace

TEST_F(ImageLoading, GameTexturesAndBitmapsLoadAsDevilReadsThem)
{
    int count = 0;
    // Every entry of the run folder's Textures, whatever its extension, must load from disk and
    // from memory.
    for (const auto& entry : fs::directory_iterator(std::string(GAME_RUN_DIR) + "/Textures")) {
        expectLoadsAsDevilReadsIt(entry.path().string());
        ++count;
    }
    // The count pins the folder's contents: an added or removed texture fails here.
    EXPECT_EQ(count, 15);
}

TEST_F(ImageLoading, EveryFormatReadLoadsAsDevilReadsIt)
{
    // Each channel varies differently with x and y, so a flipped or swapped picture shows in the
    // comparison.
    auto rgb = [](int x, int y, int c) { return c == 0 ? x * 9 : c == 1 ? y * 11 : (x ^ y) * 5; };
    for (const char* ext : {"png", "bmp", "jpg", "tga"}) {
        const std::string path = scratchDir() + "/picture." + ext;
        // DevIL writes each file itself, so the game's loader is compared with DevIL on DevIL's
        // own output.
        ASSERT_TRUE(saveWithDevil(path, 21, 13, rgb)) << path;
        expectLoadsAsDevilReadsIt(path);
    }
    const std::string top = scratchDir() + "/top-first.bmp";
    // Height -2 stores rows top first. Two rows of 2 x 3 bytes, each padded to 8, give the 16
    // pixel bytes that follow the 54-byte header.
    Bytes topFirst = bmpHeader(2, -2, 24, 0, 0, 16);
    // The values 0, 15, ..., 225 differ byte by byte, so any row order or channel mix-up changes
    // the picture.
    for (int i = 0; i < 16; ++i) topFirst[54 + i] = static_cast<unsigned char>(i * 15);
    writeFile(top, topFirst);
    expectLoadsAsDevilReadsIt(top);

    // Two frames; the game takes the first.
    const std::string animated = scratchDir() + "/frames.gif";
    writeFile(animated, gif(7, 5, 2, flat));
    expectLoadsAsDevilReadsIt(animated);
    TextureImage* image;
    {
        Console quiet;
        // Loaded once more, outside expectLoadsAsDevilReadsIt, to read one pixel and see which
        // frame was kept.
        image = loadImageFile(animated, nullptr);
    }
    ASSERT_NE(image, nullptr);
    unsigned char colour[3];
    gifColour(flat(2, 4, 0), colour);  // top row of the picture, the last row of the pixels
    // Column 2 of the first stored row, 4 bytes a pixel: offset (0 * 7 + 2) * 4 = 8. Only RGB is
    // compared, and frame 0 gives 14 where frame 1 would give 19.
    const unsigned char* p = image->pixels + ((0 * 7) + 2) * 4;
    EXPECT_EQ(p[0], colour[0]);
    EXPECT_EQ(p[1], colour[1]);
    EXPECT_EQ(p[2], colour[2]);
    delete[] image->pixels;
    delete image;
}

TEST_F(ImageLoading, FilesThatAreNoImageOfTheGameAreRefused)
{
    const std::string dir = scratchDir() + "/refused";
    fs::create_directories(dir);
    // A folder, a FIFO and a link to an endless device, each named like an image; none is a
    // regular image file.
    const std::string folder = dir + "/folder.png";
    fs::create_directories(folder);
    const std::string fifo = dir + "/fifo.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string endless = dir + "/endless.png";
    fs::create_symlink("/dev/zero", endless);
    // A good PNG followed by more bytes than an image file may have (sparse).
    const std::string huge = dir + "/huge.png";
    ASSERT_TRUE(saveWithDevil(huge, 4, 4, [](int, int, int) { return 7; }));
    // Grows the file, sparse on disk, to one byte past kImageFileByteLimit, so the size alone
    // refuses it although its start is a good PNG.
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kImageFileByteLimit) + 1), 0);
    const std::string sgi = dir + "/picture.sgi";  // DevIL reads it; the game does not
    ASSERT_TRUE(saveWithDevil(sgi, 4, 4, [](int, int, int) { return 7; }));

    // A path that does not exist is refused the same way, with the same one line.
    std::vector<std::string> paths = {dir + "/missing.png", folder, fifo, endless, huge, sgi};
    // The kept inputs that broke a decoder (the others are pictures that load).
    for (const char* name : {"grey-65536x65536.png", "grey-32768x32768.png", "rgba-32768x32768.png",
                             "height-intmin.bmp", "flare-65535x65535.bmp", "png-chunk-past-the-end.png",
                             "jpeg-segment-past-the-end.jpg", "tga-16-bit-without-pixels.tga",
                             "bmp-index-past-its-palette.bmp", "gif-image-without-data.gif",
                             "gif-sub-block-cut-after-the-end-code.gif", "gif-data-past-the-end-code.gif",
                             "dds-linear-size-below-its-picture.dds",
                             "dds-depth-without-volume-flags.dds", "dds-cube-map-of-two-faces.dds",
                             "tiff-more-strips-than-its-rows-give.tif", "tiff-width-given-twice.tif",
                             "psd-resource-name-past-its-section.psd", "pcx-line-shorter-than-its-picture.pcx",
                             "ppm-pixels-cut-short.ppm", "ppm-text-lines-of-400-characters.ppm"})
        paths.push_back(keptInput(name));
    // Those whose pictures DevIL makes larger than their headers' sizes.
    for (const char* name : {"gif-3x3-image-on-an-8272x11580-screen.gif", "gif-8-images-of-3x3-on-a-4096x4096-screen.gif",
                             "pcx-255-planes-of-4096x4096.pcx", "dds-compressed-data-sized-by-its-pitch.dds"})
        paths.push_back(keptInput(name));
    // Each path, through the file entry point, must print its own path after "Could not load: "
    // and give nothing.
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        expectRefused([&] { return loadImageFile(path, nullptr); }, path);
    }
}

TEST_F(ImageLoading, ImagesInMemoryGoByTheirName)
{
    // Saved by DevIL and read back as bytes, so the memory entry point gets a file DevIL writes.
    const std::string path = scratchDir() + "/embedded.png";
    ASSERT_TRUE(saveWithDevil(path, 3, 2, [](int x, int, int) { return x * 100; }));
    const Bytes bytes = readFile(path);
    KFbxTexture* source = reinterpret_cast<KFbxTexture*>(this);  // only compared
    TextureImage* image;
    {
        Console quiet;
        // The name given, not the bytes, supplies the extension: the same PNG is loaded here and
        // refused below under .bmp.
        image = loadImageData(bytes.data(), bytes.size(), "Textures/embedded.png", source);
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->source, source);
    delete[] image->pixels;
    delete image;

    expectRefused([&] { return loadImageData(bytes.data(), bytes.size(), "embedded.bmp", source); }, "embedded.bmp");
    // No bytes and a length of zero are refused like an empty file.
    expectRefused([&] { return loadImageData(nullptr, 0, "nothing.png", source); }, "nothing.png");
    const Bytes bomb = readFile(keptInput("grey-65536x65536.png"));
    // A name without an extension is read by content, as in the header cases, so this refusal
    // comes from the declared size alone.
    expectRefused([&] { return loadImageData(bomb.data(), bomb.size(), "bomb", source); }, "bomb");
}

// A PNG's checksums are checked where libpng checks them: a critical chunk up
// to the end of the image data with a wrong one is refused before DevIL
// decodes a byte; one libpng passes over (an ancillary chunk's, or any past
// the data, which DevIL does not read) does not keep the picture from
// loading. A wrong Adler-32 is found only by decoding.
TEST_F(ImageLoading, PngChecksumsAreCheckedBeforeDecodingWhereLibpngChecksThem)
{
    const Bytes sound = storedPng(16, 8, [](int x, int y, int c) { return x * 16 + y * 3 + c * 60; });
    // IDAT follows the 8-byte signature and the 25-byte IHDR chunk. Its length is taken from the
    // low two bytes of its 4-byte length field.
    const std::size_t idat = 33, idatLength = (std::size_t(sound[idat + 2]) << 8) | sound[idat + 3];
    // Length, type and checksum add 12 bytes to the data, so IEND starts here and its checksum
    // ends 11 bytes further on.
    const std::size_t iend = idat + 12 + idatLength;
    // Flips the lowest bit of one byte in a copy, and at() throws on an offset outside it.
    auto flipped = [](Bytes b, std::size_t at) {
        b.at(at) ^= 1;
        return b;
    };
    // A text chunk with a wrong checksum is put before IDAT, where libpng reads it as ancillary.
    Bytes badText(sound.begin(), sound.begin() + idat);
    appendPngChunk(badText, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'}, true);
    badText.insert(badText.end(), sound.begin() + idat, sound.end());
    // A critical chunk libpng would not know, past the data, where it stops.
    Bytes badAfterData(sound.begin(), sound.begin() + iend);
    appendPngChunk(badAfterData, "ABCD", {1, 2}, true);
    badAfterData.insert(badAfterData.end(), sound.begin() + iend, sound.end());
    const struct {
        const char* what;
        Bytes bytes;
        bool loads;
        // How many times DevIL decodes during the load. 0 shows the file was refused before DevIL
        // read a byte.
        std::uint64_t decodes;
    } cases[] = {
        {"sound", sound, true, 1},
        {"IHDR's checksum wrong", flipped(sound, idat - 1), false, 0},
        {"IDAT's checksum wrong", flipped(sound, iend - 1), false, 0},
        {"a text chunk's checksum wrong", badText, true, 1},
        {"IEND's checksum wrong", flipped(sound, iend + 11), true, 1},
        {"a critical chunk's checksum wrong after the data", badAfterData, true, 1},
        {"the Adler-32 wrong", storedPng(16, 8, [](int x, int y, int c) { return x * 16 + y * 3 + c * 60; }, true),
         false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratchDir() + "/checksums.png";
        writeFile(path, c.bytes);
        // The count is read before the load and compared after it, so decodes from earlier cases
        // do not count.
        const std::uint64_t before = decodeCount();
        TextureImage* image;
        {
            Console quiet;
            DevilKeepsItsRowTable kept;
            image = loadImageFile(path, nullptr);
        }
        EXPECT_EQ(image != nullptr, c.loads);
        EXPECT_EQ(decodeCount() - before, c.decodes);
        // The pixels are freed only when an image came back. Deleting a null image does nothing.
        if (image) delete[] image->pixels;
        delete image;
    }
}
