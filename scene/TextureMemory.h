// The account of the levels' textures against their budgets (kLevelTextureBudget
// and kLevelDecodePixels, scene/LevelLimits.h): every decoded image of a
// level's materials, and each textured mesh's own texture object with its
// mipmaps; and the decoding they have DevIL do. The game holds all its levels
// at once, so they share both budgets; past them an image is not loaded, or a
// mesh is drawn untextured, and the console says so once for that texture
// file.
#pragma once

#include "scene/LevelLimits.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

struct ImageHeader;

class TextureMemory {
public:
    explicit TextureMemory(std::size_t budget, std::uint64_t decodePixels = kLevelDecodePixels)
        : left_(budget), budget_(budget), decodeLeft_(decodePixels), decodeBudget_(decodePixels)
    {
    }

    // A decoded image, RGBA, with the spare row the game keeps after it.
    static std::size_t imageBytes(std::size_t width, std::size_t height);
    // A mesh's texture object at its dearest, as the driver lays out each
    // level (rows padded to 64 bytes, in blocks of four): the mipmap chain
    // that GLU builds from the image at the nearest powers of two, with its
    // level 0 held again on its own until the first frame draws it (and the
    // level 0 uploaded at other sides, freed but resident), what a frame
    // keeps for each texture it draws with, an eighth more for other drivers,
    // and GLU's two working levels while it builds the chain.
    static std::size_t textureObjectBytes(std::size_t width, std::size_t height);
    // What decoding an image holds at its peak: the file's bytes (fileBytes,
    // none for bytes the scene holds) beside DevIL's pictures while it reads
    // them, then DevIL's pictures beside the decoded image and the copy's
    // working band. The file's bytes go before the copy.
    static std::size_t decodeBytes(const ImageHeader& header, std::size_t fileBytes);
    // What a decode that fails keeps for good: DevIL does not free its table
    // of row pointers (8 bytes a row) when libpng ends a PNG's decoding with
    // an error. Counted for every PNG that fails, whether or not DevIL got
    // that far.
    static std::size_t failedDecodeBytes(const ImageHeader& header);

    // Takes bytes of the budget; false, taking nothing, when they do not fit.
    bool take(std::size_t bytes);
    // Giving back more than is held ends the process with a message.
    void giveBack(std::size_t bytes);
    std::size_t left() const { return left_; }

    // Counts a decoding of pixels about to start (ImageHeader::pixels);
    // false, counting nothing, when they are more than are left.
    bool startDecoding(std::uint64_t pixels);
    std::uint64_t decodingLeft() const { return decodeLeft_; }
    // A fresh game's decoding: none done yet.
    void forgetDecoding() { decodeLeft_ = decodeBudget_; }

    // Print "Could not load: " with the file's name and the reason, the
    // first time a file is turned away for either budget.
    void reportOverBudget(const std::string& fileName);
    void reportOverDecoding(const std::string& fileName);
    // Forgets the files already said, as a fresh game has none.
    void forgetReports() { reported_.clear(); }

private:
    std::size_t left_;
    std::size_t budget_;
    std::uint64_t decodeLeft_;
    std::uint64_t decodeBudget_;
    std::set<std::string> reported_;
};

// The budget of the game's level textures.
extern TextureMemory g_levelTextureMemory;
