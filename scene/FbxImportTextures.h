// The textures of a file, by name. A texture's names are the stored file
// name as ufbx reads it (the "FileName" or "Filename" record) and the
// "RelativeFilename" record as written (ufbx makes up a relative name when
// there is none), else those of the texture's video. The kit's texture names
// the stored file when it exists, else the relative name from the level
// file's folder, and holds the bytes ufbx found for the video (its own or
// another video of the same file).
#pragma once

#include "scene/FbxKit.h"
#include "scene/SceneFile.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fbxscene {

struct ImportContext;

class TextureReader {
public:
    explicit TextureReader(ImportContext& context);

    // The kit's texture, made once however many materials link it; null
    // when it does not fit the budget.
    KFbxTexture* read(const ufbx_texture& theirs);

private:
    // The names a texture takes from its video when it has none of its own,
    // read once for each video however many textures share it.
    struct VideoNames {
        std::string_view stored;
        std::string_view relative;
        bool storedExists = false;
    };
    const VideoNames& videoNames(const ufbx_video& video);

    ImportContext& context_;
    std::string folder_;  // the level file's, where relative names start
    std::map<const ufbx_texture*, KFbxTexture*> made_;
    std::unordered_map<const ufbx_video*, VideoNames> videos_;
};

}  // namespace fbxscene
