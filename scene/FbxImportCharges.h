// The import's one way into the level files' budget: each thing the game
// will hold of a file is charged to the file's share as it is made, and what
// does not fit is said in the words of scene/LevelLimits.h.
#pragma once

#include "scene/SceneMemory.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace fbxscene {

class ImportCharges {
public:
    // Charges share, which holds nothing yet: the budget is what it can take.
    ImportCharges(SceneMemoryShare& share, const std::string& fileName);

    // Takes bytes of the budget; false, taking nothing, when they do not fit.
    bool charge(std::size_t bytes) { return share_.take(bytes); }
    // What was left when the import began.
    std::size_t budget() const { return budget_; }

    // False, with the message in error: the `what` of the file would take
    // more than the budget, at the `kind` (a node, a stack) of that name.
    bool overBudget(const char* what, const char* kind, std::string_view name, std::string& error) const;

private:
    SceneMemoryShare& share_;
    std::string fileName_;
    std::size_t budget_;
};

}  // namespace fbxscene
