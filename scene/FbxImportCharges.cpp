/*
 * Records the share's room when the import starts as its budget, so an over-budget message states
 * what was left then, not what remains.
 */
#include "scene/FbxImportCharges.h"

#include "scene/LevelLimits.h"

namespace fbxscene {

ImportCharges::ImportCharges(SceneMemoryShare& share, const std::string& fileName)
    : share_(share), fileName_(fileName), budget_(share.room())
{
}

bool ImportCharges::overBudget(const char* what, const char* kind, std::string_view name, std::string& error) const
{
    error = overBudgetText(what, fileName_, budget_, kind, name);
    return false;
}

}  // namespace fbxscene
