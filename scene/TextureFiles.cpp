/*
 * Caches decoded texture pictures for the whole game, keyed by what a file is. file() opens the
 * path and reads its stat to build a key. embedded() keys carried bytes by their address and size.
 * remembered() loads a key's outcome only on first sight, and answer() turns that outcome into a
 * picture or a console line. freeAll gives the budget back and forgets everything, while the
 * destructor only frees the pictures.
 */
#include "scene/TextureFiles.h"

#include "platform/FileRead.h"
#include "scene/TextureLoading.h"
#include "scene/TextureMemory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

// The game-wide instance, counted in g_levelTextureMemory.
TextureFiles g_levelTextureFiles(g_levelTextureMemory);

namespace {

// The kind leads the key, so a file key and an embedded key never compare equal.
enum : int { kFile = 1, kEmbedded = 2 };

} // namespace

TextureFiles::~TextureFiles()
{
    // The budget may be gone already: only the pictures go.
    for (auto& entry : entries_) {
        if (!entry.second.image) continue;
        delete[] entry.second.image->pixels;
        delete entry.second.image;
    }
}

const TextureImage* TextureFiles::answer(const Entry& entry, const std::string& name)
{
    // A refusal is reported on every call, not only when the file is first loaded.
    if (entry.image) return entry.image;
    if (entry.outcome == ImageLoad::OverBudget)
        memory_.reportOverBudget(name);
    else if (entry.outcome == ImageLoad::OverDecoding)
        memory_.reportOverDecoding(name);
    else
        std::cout << "Could not load: " << name << std::endl;
    return nullptr;
}

// The file's outcome, loaded the first time it is asked for.
template <class Load>
const TextureFiles::Entry& TextureFiles::remembered(const Key& key, Load loadOutcome)
{
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        const ImageLoadResult result = loadOutcome();
        // The outcome is stored even when refused, so a refused file is never loaded again.
        found = entries_.emplace(key, Entry{result.image, result.outcome}).first;
    }
    return found->second;
}

const TextureImage* TextureFiles::file(const std::string& path, KFbxTexture* source)
{
    FileRead opened;
    const int fd = openRegularFile(path, opened);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        // Nothing was read: a missing file, or no regular file.
        if (fd >= 0) ::close(fd);
        std::cout << "Could not load: " << path << std::endl;
        return nullptr;
    }
    // A file rewritten in place keeps its inode; its size or change time tell it apart.
    const Key key{kFile, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                  static_cast<std::uint64_t>(info.st_size),
                  static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000u +
                      static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
    const Entry& entry = remembered(
        key, [&] { return loadOpenImageFile(fd, static_cast<std::size_t>(info.st_size), path, source, &memory_); });
    ::close(fd);
    return answer(entry, path);
}

const TextureImage* TextureFiles::embedded(const unsigned char* data, std::size_t size, const std::string& name,
                                           KFbxTexture* source)
{
    // The same address and size count as the same texture; the bytes themselves are never
    // compared.
    const Key key{kEmbedded, reinterpret_cast<std::uintptr_t>(data), size, 0, 0};
    return answer(remembered(key, [&] { return loadImageBytes(data, size, name, source, &memory_); }), name);
}

void TextureFiles::freeAll()
{
    for (auto& entry : entries_) {
        TextureImage* image = entry.second.image;
        if (!image) continue;
        // Gives back exactly what decodeChecked left taken for the kept picture.
        memory_.giveBack(TextureMemory::imageBytes(image->width, image->height));
        delete[] image->pixels;
        delete image;
    }
    entries_.clear();
    memory_.forgetDecoding();
}
