// A level file as ufbx reads it: a piece at a time, from a regular file of
// at most kMaxLevelFileBytes, within the budget and the work memory of
// scene/LevelLimits.h; ufbx's reasons for refusing it in the game's words.
#pragma once

#include "scene/SceneFile.h"

#include <cstddef>
#include <memory>
#include <string>

namespace fbxscene {

// The file; null, with the reason in error, when it cannot be read, ufbx
// refuses it or it holds no objects. budget: what ufbx may keep of it (with
// none, the file is not read at all). Without animation, ufbx leaves the
// file's animation out.
std::shared_ptr<const SceneFile> readLevelFile(const std::string& fileName, std::size_t budget, bool animation,
                                               std::string& error);

}  // namespace fbxscene
