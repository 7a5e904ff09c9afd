// Loading a texture image: its file read here, only a regular file and no
// more of it than an image may take, its header checked before DevIL sees a
// byte, and what decoding holds counted in the texture budget first.
#pragma once

#include "scene/Mesh.h"

#include <cstddef>
#include <string>

class KFbxTexture;
class TextureMemory;

// Reads an image file through DevIL (already set up) into a new TextureImage
// recording source. Prints "Could not load: " with the path and returns null
// when DevIL cannot read the file, when it is no regular file, or when its
// header is refused (see image/ImageHeader.h: the formats read, the largest
// side, the pixel budget). With memory given, the decoded image is taken
// from it, and its decoding from its decoding budget; an image that does not
// fit either is not decoded (and said so once).
TextureImage* loadImageFile(const std::string& path, KFbxTexture* source, TextureMemory* memory = nullptr);

// The same for the bytes of an image file held in memory (a texture embedded
// in a scene file); name stands for the file in the "Could not load: " line
// and its extension picks the format as a path's would.
TextureImage* loadImageData(const unsigned char* data, size_t size, const std::string& name, KFbxTexture* source,
                            TextureMemory* memory = nullptr);

// How a load ended, for callers that say so themselves.
enum class ImageLoad { Loaded, Refused, OverBudget, OverDecoding };
struct ImageLoadResult {
    ImageLoad outcome = ImageLoad::Refused;
    TextureImage* image = nullptr;  // new, when loaded
};

// loadImageFile for a regular file already open on fd, of the size fstat
// gives; prints nothing. Only a prefix is read before the header check;
// the rest, when the check passes or needs it, is counted in memory before
// it is read.
ImageLoadResult loadOpenImageFile(int fd, std::size_t size, const std::string& name, KFbxTexture* source,
                                  TextureMemory* memory);
// loadImageData, printing nothing. The bytes stay the caller's: they are not
// counted in memory.
ImageLoadResult loadImageBytes(const unsigned char* data, size_t size, const std::string& name,
                               KFbxTexture* source, TextureMemory* memory);
