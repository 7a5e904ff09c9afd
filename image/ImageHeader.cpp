/*
 * Picks an image's format from its name's extension and its leading bytes, then hands the bytes to
 * that format's own reader. A known extension wins and the leading bytes must agree with it,
 * except for TGA, which is taken on its name alone; with no known extension the leading bytes
 * decide. checkImagePrefix caps the file's size, reads over the bytes present so far and passes on
 * whether a reader asked for more. A header read without a problem is then held to the size
 * limits.
 */
#include "image/ImageHeader.h"

#include "image/ImageHeaderReaders.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace imageheader {

namespace {

// The format DevIL picks by the name's extension, among those read here.
ImageFormat formatOfName(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    // Example: in dir.d/tex the last dot comes before the last slash, so the name has no
    // extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ImageFormat::None;
    std::string ext = name.substr(dot + 1);
    // Taking unsigned char keeps std::tolower from seeing a negative value for a byte above 127.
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

namespace {

ImageHeader readHeader(const imageheader::Bytes& b, const std::string& name)
{
    using namespace imageheader;
    const ImageFormat named = formatOfName(name);
    const ImageFormat content = formatOfContent(b);
    const ImageFormat format = named != ImageFormat::None ? named : content;
    // Example: tex.png holding a JPEG is refused for the mismatch, while tex holding one has no
    // named format and is read as JPEG.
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
    // Reached when neither name nor content gives a format: None then equals None, so the mismatch
    // test above lets it through.
    return refuse(ImageHeader(), "not an image format that is read");
}

} // namespace

ImageHeader readImageHeader(const unsigned char* data, std::size_t size, const std::string& name)
{
    // Null data is read as an empty buffer whatever size says.
    return readHeader(imageheader::Bytes{data, data ? size : 0}, name);
}

const char* imageLimitProblem(const ImageHeader& header, std::uint32_t maxSide)
{
    if (header.width > maxSide || header.height > maxSide) return "larger than the largest texture";
    // Two 32-bit sides multiply in 64 bits without wrapping: 5000 x 4000 is 20,000,000, over the
    // budget's 16,777,216.
    if (std::uint64_t(header.width) * header.height > kImagePixelBudget) return "more pixels than an image may have";
    if (header.pixels > kDecodePixelBudget) return "more pixels over its pictures than a file may decode to";
    return nullptr;
}

ImageHeader checkImagePrefix(const unsigned char* data, std::size_t available, std::size_t size,
                             const std::string& name, std::uint32_t maxSide, bool& wantsMore)
{
    wantsMore = false;
    // The size cap comes before any byte is looked at, and the refusal leaves the format at None.
    if (size > kImageFileByteLimit) {
        ImageHeader header;
        header.problem = "larger than an image file may be";
        return header;
    }
    if (!data) available = size = 0;
    // Readers see the whole file's size but only its first available bytes, never more than size.
    const imageheader::Bytes b{data, size, available < size ? available : size};
    ImageHeader header = readHeader(b, name);
    wantsMore = b.wantsMore;
    // The limits are checked only after a header was read without a problem, so a reader's own
    // refusal is the one kept.
    if (!header.problem) header.problem = imageLimitProblem(header, maxSide);
    return header;
}

ImageHeader checkImage(const unsigned char* data, std::size_t size, const std::string& name, std::uint32_t maxSide)
{
    bool wantsMore = false;
    // The whole buffer is the prefix, so nothing lies past it and wantsMore is dropped.
    return checkImagePrefix(data, size, size, name, maxSide, wantsMore);
}
