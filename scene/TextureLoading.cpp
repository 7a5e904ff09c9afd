#include "scene/TextureLoading.h"

#include "image/DevilDecoder.h"
#include "image/ImageFile.h"
#include "image/ImageHeader.h"
#include "platform/FileRead.h"
#include "scene/TextureMemory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

// The longest texture side the current GL context takes, or a common one when
// no context is current (nothing is uploaded then).
std::uint32_t maxTextureSide()
{
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? static_cast<std::uint32_t>(side) : kFallbackMaxTextureSize;
}

TextureImage* refuse(const std::string& name)
{
    std::cout << "Could not load: " << name << std::endl;
    return nullptr;
}

TextureImage* said(const ImageLoadResult& result, const std::string& name, TextureMemory* memory)
{
    if (result.outcome == ImageLoad::OverBudget) memory->reportOverBudget(name);
    if (result.outcome == ImageLoad::OverDecoding) memory->reportOverDecoding(name);
    if (result.outcome == ImageLoad::Refused) refuse(name);
    return result.image;
}

// Decodes checked bytes. What decoding holds at its peak is taken from
// memory first (fileTaken of it already, for the file's bytes read), and
// its pixels from the decoding budget; all of the memory but the picture
// kept (or what DevIL keeps of a decode that fails) goes back afterwards.
// file, when given, holds the bytes and is emptied once DevIL holds its
// picture.
ImageLoadResult decodeChecked(const unsigned char* data, size_t size, const ImageHeader& header,
                              std::vector<unsigned char>* file, std::size_t fileTaken, KFbxTexture* source,
                              TextureMemory* memory)
{
    ImageLoadResult result;
    const std::size_t whole = TextureMemory::imageBytes(header.width, header.height);
    const std::size_t peak = TextureMemory::decodeBytes(header, file ? size : 0);
    if (memory && !memory->take(peak - fileTaken)) {
        memory->giveBack(fileTaken);
        result.outcome = ImageLoad::OverBudget;
        return result;
    }
    if (memory && !memory->startDecoding(header.pixels)) {
        memory->giveBack(peak);
        result.outcome = ImageLoad::OverDecoding;
        return result;
    }
    struct Steps : DecodeSteps {
        std::vector<unsigned char>* file;
        std::size_t bytes = 0, whole = 0;
        unsigned char* pixels = nullptr;
        void loaded() override
        {
            if (file) std::vector<unsigned char>().swap(*file);
        }
        unsigned char* output() override
        {
            pixels = new unsigned char[whole];
            // A spare row after the picture: gluBuild2DMipmaps, scaling a
            // height up to the next power of two, reads a few bytes past the
            // last row.
            std::memset(pixels + bytes, 0, whole - bytes);
            return pixels;
        }
    } steps;
    steps.file = file;
    steps.bytes = static_cast<size_t>(header.width) * static_cast<size_t>(header.height) * 4;
    steps.whole = whole;
    const bool decoded = decodeImage(data, size, header, steps);
    if (!decoded) {
        delete[] steps.pixels;
        if (memory) memory->giveBack(peak - TextureMemory::failedDecodeBytes(header));
        return result;
    }
    if (memory) memory->giveBack(peak - whole);
    auto* image = new TextureImage();
    image->width = static_cast<int>(header.width);
    image->height = static_cast<int>(header.height);
    image->pixels = steps.pixels;
    image->source = source;
    result.outcome = ImageLoad::Loaded;
    result.image = image;
    return result;
}

} // namespace

ImageLoadResult loadImageBytes(const unsigned char* data, size_t size, const std::string& name, KFbxTexture* source,
                               TextureMemory* memory)
{
    // The header decides before DevIL sees a byte: its decoders trust the
    // sizes a file declares.
    const ImageHeader header = checkImage(data, size, name, maxTextureSide());
    if (header.problem) return ImageLoadResult();
    return decodeChecked(data, size, header, nullptr, 0, source, memory);
}

ImageLoadResult loadOpenImageFile(int fd, std::size_t size, const std::string& name, KFbxTexture* source,
                                  TextureMemory* memory)
{
    ImageLoadResult refused;
    std::vector<unsigned char> bytes;
    if (!readImageBytes(fd, bytes, kImageHeaderPrefixBytes)) return refused;
    // A file that ended within the prefix is whole, whatever fstat said.
    const bool whole = bytes.size() < kImageHeaderPrefixBytes;
    const std::size_t total = whole ? bytes.size() : std::max(size, bytes.size());
    bool wantsMore = false;
    ImageHeader header = checkImagePrefix(bytes.data(), bytes.size(), total, name, maxTextureSide(), wantsMore);
    if (header.problem && !wantsMore) return refused;
    if (whole || total == bytes.size()) {
        if (header.problem) return refused;
        return decodeChecked(bytes.data(), bytes.size(), header, &bytes, 0, source, memory);
    }
    // The rest of the file, counted before it is read; a file that has grown
    // or shrunk since fstat is not read on. A picture whose decoding cannot
    // fit by what the prefix declares (the whole file declares no less),
    // in memory or in the decoding left, is not read either.
    ImageLoadResult over;
    over.outcome = ImageLoad::OverBudget;
    if (memory && !header.problem && TextureMemory::decodeBytes(header, total) > memory->left()) return over;
    if (memory && !header.problem && header.pixels > memory->decodingLeft()) {
        over.outcome = ImageLoad::OverDecoding;
        return over;
    }
    if (memory && !memory->take(total)) return over;
    // Into exactly what was counted: the prefix goes first, and is read again.
    const bool read = readWholeImageFile(fd, bytes, total);
    if (read) header = checkImage(bytes.data(), bytes.size(), name, maxTextureSide());
    if (!read || header.problem) {
        if (memory) memory->giveBack(total);
        return refused;
    }
    return decodeChecked(bytes.data(), bytes.size(), header, &bytes, total, source, memory);
}

TextureImage* loadImageData(const unsigned char* data, size_t size, const std::string& name, KFbxTexture* source,
                            TextureMemory* memory)
{
    return said(loadImageBytes(data, size, name, source, memory), name, memory);
}

TextureImage* loadImageFile(const std::string& path, KFbxTexture* source, TextureMemory* memory)
{
    // Read here, not by DevIL: only a regular file, and no more of it than an
    // image may take.
    FileRead opened;
    const int fd = openRegularFile(path, opened);
    if (fd < 0) return refuse(path);
    struct stat info;
    const bool sized = ::fstat(fd, &info) == 0;
    const ImageLoadResult result =
        sized ? loadOpenImageFile(fd, static_cast<std::size_t>(info.st_size), path, source, memory) : ImageLoadResult();
    ::close(fd);
    return said(result, path, memory);
}
