// The memory the levels' textures may take together: every decoded image of
// a level's materials, and each textured mesh's own texture object with its
// mipmaps. The game holds all its levels at once, so they share one budget;
// past it an image is not loaded, or a mesh is drawn untextured, and the
// console says so once for that texture file.
#pragma once

#include <cstddef>
#include <set>
#include <string>

struct ImageHeader;

// With the levels' scene memory (fbxscene::kLevelsMemoryBudget), it keeps the
// game under 1000 MB with every level at both budgets.
constexpr std::size_t kLevelTextureBudget = std::size_t(300) << 20;

class TextureMemory {
public:
    explicit TextureMemory(std::size_t budget) : left_(budget), budget_(budget) {}

    // A decoded image, RGBA, with the spare row the game keeps after it.
    static std::size_t imageBytes(std::size_t width, std::size_t height);
    // A mesh's texture object until the first frame draws it: its level 0
    // as uploaded, and the mipmap chain that GLU builds from the image at the
    // nearest powers of two (which the driver holds beside it until then).
    static std::size_t textureObjectBytes(std::size_t width, std::size_t height);
    // What decoding an image holds at its peak: the file's bytes (fileBytes,
    // none for bytes the scene holds) beside DevIL's pictures while it reads
    // them, then DevIL's pictures beside the decoded image and the copy's
    // working band. The file's bytes go before the copy.
    static std::size_t decodeBytes(const ImageHeader& header, std::size_t fileBytes);

    // Takes bytes of the budget; false, taking nothing, when they do not fit.
    bool take(std::size_t bytes);
    // Giving back more than is held ends the process with a message.
    void giveBack(std::size_t bytes);
    std::size_t left() const { return left_; }

    // Prints "Could not load: " with the file's name and the reason, the
    // first time a file is turned away for the budget.
    void reportOverBudget(const std::string& fileName);
    // Forgets the files already said, as a fresh game has none.
    void forgetReports() { reported_.clear(); }

private:
    std::size_t left_;
    std::size_t budget_;
    std::set<std::string> reported_;
};

// The budget of the game's level textures.
extern TextureMemory g_levelTextureMemory;
