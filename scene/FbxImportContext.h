// What the rooms of the import share while they fill a kit scene from a
// file: the scene, the file as ufbx read it, its name and the charges
// against the level files' budget.
#pragma once

#include "scene/FbxImportCharges.h"
#include "scene/FbxImportValues.h"
#include "scene/FbxKit.h"
#include "scene/SceneFile.h"

#include <string>

namespace fbxscene {

struct ImportContext {
    KFbxScene& scene;
    const ufbx_scene& file;
    const std::string& fileName;
    ImportCharges& charges;

    // False, with the message in error: the `what` of the file would take
    // more than the budget, at that node.
    bool overBudget(const char* what, const ufbx_node& at, std::string& error) const
    {
        return charges.overBudget(what, "node", view(at.name), error);
    }
};

}  // namespace fbxscene
