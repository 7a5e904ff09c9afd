// Reads the header of an image file before DevIL decodes it, so that a file
// declaring a size the game cannot hold is refused up front. DevIL trusts the
// sizes it reads: a header declaring 65536 x 65536 or a height of INT_MIN
// makes its decoders write outside their buffers, and a plain 16384 x 16384
// picture takes gigabytes.
//
// Formats read: PNG, BMP, JPEG, GIF, TGA, DDS, TIFF, PSD, PCX and binary PNM
// (PBM, PGM, PPM). Everything else (SGI, ICO, ...) is refused: its header is
// not read here, so its decoder would run unchecked. The format is the one the
// name's extension names, when it is one of these, and the content must then
// be that format; otherwise the content's signature decides (TGA has none and
// is read only by its extension). This is how DevIL itself picks a decoder,
// so good files load as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ImageFormat { None, Png, Bmp, Jpeg, Gif, Tga, Dds, Tiff, Psd, Pcx, Pnm };

// Pixels of the picture one image file decodes to: 4096 x 4096. A decoded
// pixel costs DevIL up to 8 bytes and the game 4 more, so one file stays
// within a few hundred megabytes.
constexpr std::uint64_t kImagePixelBudget = 4096ull * 4096ull;
// Pixels DevIL may hold over all the pictures it makes of one file (a GIF's
// frames, each as large as its screen; a DDS's mipmaps and cube faces; a
// TIFF's pages): half as many again as the picture's, room for the full
// mipmap chain of a picture at the budget.
constexpr std::uint64_t kDecodePixelBudget = kImagePixelBudget + kImagePixelBudget / 2;
// Bytes of an image file read into memory: 8 bytes for each pixel of the
// budget (16-bit RGBA stored raw).
constexpr std::size_t kImageFileByteLimit = 8 * kImagePixelBudget;
// Scans of a progressive JPEG; libjpeg walks the whole picture for each one.
// Encoders write about ten.
constexpr int kJpegScanLimit = 100;
// Images in one file (the frames of a GIF, the pages of a TIFF): DevIL finds
// each one's place by walking its list of images from the first, so the time
// a file takes grows with the square of the count (20,000 frames take seconds,
// 80,000 minutes).
constexpr std::uint64_t kImageCountLimit = 1024;
// Texture side when no GL context tells its own maximum.
constexpr std::uint32_t kFallbackMaxTextureSize = 16384;

struct ImageHeader {
    ImageFormat format = ImageFormat::None;
    // Of the picture decoding hands back: a GIF's logical screen, a TIFF's
    // first page, a DDS's first face without its mipmaps.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // What DevIL holds while it decodes, over every picture it makes, each at
    // the size DevIL makes it (a GIF's frames at the screen's size, a tiled
    // TIFF's pages in whole tiles, a DDS's mipmaps). A pixel of more than 8
    // bytes (a DDS of floats) counts twice.
    std::uint64_t pixels = 0;
    // The most bytes a pixel of DevIL's pictures takes: 8 (16-bit RGBA; a
    // larger pixel counts twice in pixels), 4 for a PNG of 8-bit channels.
    std::uint64_t pixelBytes = 8;
    const char* problem = nullptr;  // why the file is refused; null when it is not
};

// Reads the header of the bytes of an image file named name (a path or a
// texture name; only its extension counts). Every offset and length is
// checked against size.
ImageHeader readImageHeader(const unsigned char* data, std::size_t size, const std::string& name);

// Null when the image fits: both sides at most maxSide, a picture of at most
// kImagePixelBudget pixels, and at most kDecodePixelBudget pixels over all
// of DevIL's pictures. Otherwise the reason.
const char* imageLimitProblem(const ImageHeader& header, std::uint32_t maxSide);

// The whole check that loading runs before DevIL decodes: at most
// kImageFileByteLimit bytes, a header that is read, and within the limits
// (maxSide, the largest texture side). The header's problem says why a file
// is refused; when it has none, its width and height are those of the
// picture decoding hands back, and its pixels what DevIL holds while it
// decodes.
ImageHeader checkImage(const unsigned char* data, std::size_t size, const std::string& name, std::uint32_t maxSide);

// The same check over the first `available` bytes of a file of `size` bytes,
// before the rest is read. wantsMore is set when the check asked for bytes
// past them: its verdict is then open, and the whole file must be checked.
// Otherwise the verdict is the whole file's.
ImageHeader checkImagePrefix(const unsigned char* data, std::size_t available, std::size_t size,
                             const std::string& name, std::uint32_t maxSide, bool& wantsMore);
