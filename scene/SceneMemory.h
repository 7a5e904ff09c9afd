// The memory the level files may make the game hold together, and each
// file's share of it.
#pragma once

#include <cstddef>

// What is left of the memory the level files may take together
// (fbxscene::kLevelsMemoryBudget). The bytes taken are held by shares; each
// level file's scene holds one. A mistake in the accounting (more given back
// than the shares hold, or shares that still hold bytes when it goes) ends
// the process with the reason: clamped, it would hide a budget that no
// longer adds up.
class SceneMemory {
public:
    SceneMemory();
    ~SceneMemory();
    SceneMemory(const SceneMemory&) = delete;
    SceneMemory& operator=(const SceneMemory&) = delete;

    std::size_t left() const { return left_; }

    // The shares' bookkeeping; everything else takes and gives back through
    // a SceneMemoryShare. take is false, taking nothing, when fewer are left.
    bool take(std::size_t bytes);
    void giveBack(std::size_t bytes);

private:
    std::size_t left_;
};

// A level file's share of a SceneMemory: it takes bytes off what is left,
// hands them over by moving (never copied, so no byte is given back twice),
// and gives all of them back when it is emptied, replaced or destroyed.
class SceneMemoryShare {
public:
    SceneMemoryShare() = default;  // of no SceneMemory; holds nothing
    explicit SceneMemoryShare(SceneMemory& memory) : memory_(&memory) {}
    ~SceneMemoryShare() { giveBack(); }
    SceneMemoryShare(SceneMemoryShare&& other) noexcept;
    SceneMemoryShare& operator=(SceneMemoryShare&& other) noexcept;
    SceneMemoryShare(const SceneMemoryShare&) = delete;
    SceneMemoryShare& operator=(const SceneMemoryShare&) = delete;

    // False, taking nothing, when its SceneMemory has fewer bytes left (or
    // it has none).
    bool take(std::size_t bytes);
    std::size_t bytes() const { return bytes_; }
    // What it could still take.
    std::size_t room() const { return memory_ ? memory_->left() : 0; }
    const SceneMemory* memory() const { return memory_; }
    // Gives back all it holds; it then holds nothing, of no SceneMemory.
    void giveBack();

private:
    SceneMemory* memory_ = nullptr;
    std::size_t bytes_ = 0;
};
