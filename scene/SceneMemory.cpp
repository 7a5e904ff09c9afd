/*
 * Keeps the count of bytes left of the levels' shared budget; each share takes from it and gives
 * all it holds back at once. Giving back more than is held, or destroying the memory while shares
 * hold bytes, aborts with a message.
 */
#include "scene/SceneMemory.h"

#include "scene/LevelLimits.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void accountingFailed(const std::string& reason)
{
    std::fprintf(stderr, "Scene memory accounting: %s\n", reason.c_str());
    std::abort();
}

}  // namespace

SceneMemory::SceneMemory() : left_(fbxscene::kLevelsMemoryBudget) {}

SceneMemory::~SceneMemory()
{
    // A share that outlived this would give back into freed memory later.
    if (left_ != fbxscene::kLevelsMemoryBudget)
        accountingFailed("shares still hold " + std::to_string(fbxscene::kLevelsMemoryBudget - left_) +
                         " bytes when the scene memory goes");
}

bool SceneMemory::take(std::size_t bytes)
{
    // Comparing before subtracting keeps the unsigned count from wrapping; a refused take leaves
    // it as it was.
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
}

void SceneMemory::giveBack(std::size_t bytes)
{
    if (bytes > fbxscene::kLevelsMemoryBudget - left_)
        accountingFailed(std::to_string(bytes) + " bytes given back, but the shares hold only " +
                         std::to_string(fbxscene::kLevelsMemoryBudget - left_));
    left_ += bytes;
}

SceneMemoryShare::SceneMemoryShare(SceneMemoryShare&& other) noexcept
    : memory_(other.memory_), bytes_(other.bytes_)
{
    other.memory_ = nullptr;
    other.bytes_ = 0;
}

SceneMemoryShare& SceneMemoryShare::operator=(SceneMemoryShare&& other) noexcept
{
    if (this != &other) {
        // What this share held goes back first; the moved-from share then holds nothing, and its
        // own giveBack does nothing.
        giveBack();
        memory_ = other.memory_;
        bytes_ = other.bytes_;
        other.memory_ = nullptr;
        other.bytes_ = 0;
    }
    return *this;
}

bool SceneMemoryShare::take(std::size_t bytes)
{
    // A share with no memory, moved from or given back, refuses every take.
    if (!memory_ || !memory_->take(bytes)) return false;
    bytes_ += bytes;
    return true;
}

void SceneMemoryShare::giveBack()
{
    if (memory_) memory_->giveBack(bytes_);
    memory_ = nullptr;
    bytes_ = 0;
}
