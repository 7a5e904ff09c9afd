// Reads the header of an image file before DevIL decodes it, so that a file
// declaring a size the game cannot hold is refused up front. DevIL trusts the
// sizes it reads: a header declaring 65536 x 65536 or a height of INT_MIN
// makes its decoders write outside their buffers, and a plain 16384 x 16384
// picture takes gigabytes.
//
// Formats read: PNG, BMP, JPEG, GIF and TGA. Everything else (TIFF, PSD, DDS,
// PCX, ...) is refused: its header is not read here, so its decoder would run
// unchecked. The format is the one the name's extension names, when it is one
// of these five, and the content must then be that format; otherwise the
// content's signature decides (TGA has none and is read only by its
// extension). This is how DevIL itself picks a decoder, so good files load as
// before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ImageFormat { None, Png, Bmp, Jpeg, Gif, Tga };

// Pixels one image file may decode to, over all the images it holds (the
// frames of a GIF): 4096 x 4096. A decoded pixel costs DevIL up to 8 bytes
// and the game 4 more, so one file stays within a few hundred megabytes.
constexpr std::uint64_t kImagePixelBudget = 4096ull * 4096ull;
// Bytes of an image file read into memory: 8 bytes for each pixel of the
// budget (16-bit RGBA stored raw).
constexpr std::size_t kImageFileByteLimit = 8 * kImagePixelBudget;
// Scans of a progressive JPEG; libjpeg walks the whole picture for each one.
// Encoders write about ten.
constexpr int kJpegScanLimit = 100;
// Texture side when no GL context tells its own maximum.
constexpr std::uint32_t kFallbackMaxTextureSize = 16384;

struct ImageHeader {
    ImageFormat format = ImageFormat::None;
    std::uint32_t width = 0;   // of the picture DevIL makes (a GIF's logical screen)
    std::uint32_t height = 0;
    std::uint64_t pixels = 0;  // over every image of the file
    const char* problem = nullptr;  // why the file is refused; null when it is not
};

// Reads the header of the bytes of an image file named name (a path or a
// texture name; only its extension counts). Every offset and length is
// checked against size.
ImageHeader readImageHeader(const unsigned char* data, std::size_t size, const std::string& name);

// Null when the image fits: both sides at most maxSide and at most
// kImagePixelBudget pixels in all. Otherwise the reason.
const char* imageLimitProblem(const ImageHeader& header, std::uint32_t maxSide);
