// The texture files of the levels, each read and decoded once for the whole
// game. A file is known by what it is, not by the name it goes by: a file on
// disk by its device, inode, size and change time, a texture the scene file
// carries by where its bytes lie. Its outcome, a picture or a refusal, holds
// for every texture that names it, in every level; a picture shared so is
// held and counted once.
#pragma once

#include "scene/TextureLoading.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

class KFbxTexture;
class TextureMemory;

class TextureFiles {
public:
    explicit TextureFiles(TextureMemory& memory) : memory_(memory) {}
    ~TextureFiles();
    TextureFiles(const TextureFiles&) = delete;
    TextureFiles& operator=(const TextureFiles&) = delete;

    // The picture of the file at path, loaded the first time the file is
    // named; null when it is refused. Each call that gets null says so on the
    // console as loadImageFile does ("Could not load: " and path; the
    // over-budget lines once for the name).
    const TextureImage* file(const std::string& path, KFbxTexture* source);
    // The same for the bytes of a texture the scene file carries, named name.
    const TextureImage* embedded(const unsigned char* data, std::size_t size, const std::string& name,
                                 KFbxTexture* source);

    // Frees every picture, giving its bytes back to the budget, and forgets
    // every file and the decoding done for them, as a fresh game has none.
    void freeAll();
    std::size_t files() const { return entries_.size(); }

private:
    // Kind (file or embedded), then two numbers per kind, then two more.
    using Key = std::tuple<int, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;
    struct Entry {
        TextureImage* image = nullptr;
        ImageLoad outcome = ImageLoad::Refused;
    };
    const TextureImage* answer(const Entry& entry, const std::string& name);
    template <class Load>
    const Entry& remembered(const Key& key, Load loadOutcome);

    TextureMemory& memory_;
    std::map<Key, Entry> entries_;
};

// The files of the game's level textures, counted in g_levelTextureMemory.
extern TextureFiles g_levelTextureFiles;
