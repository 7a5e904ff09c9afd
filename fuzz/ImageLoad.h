// The bytes of one image file through the game's image loading and into a GL
// texture, as a textured mesh gets it (the texture with its mipmaps). Shared by
// the image fuzz target and the replay test of the inputs it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace imageload {

// Loads the bytes as an image named name (its extension picks the format as a
// texture file's would) and, when it loads, uploads it to a texture of the
// current GL context. Everything made is released again. True when it loaded.
bool loadAndUpload(const std::uint8_t* data, std::size_t size, const std::string& name);

// The same for a file, read as the game reads a texture file.
bool loadAndUploadFile(const std::string& path);

// The name the fuzz target gives its bytes: none when they carry the
// signature of a format (the content decides), else a TGA's, the one format
// read without a signature.
std::string nameForBytes(const std::uint8_t* data, std::size_t size);

} // namespace imageload
