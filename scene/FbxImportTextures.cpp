#include "scene/FbxImportTextures.h"

#include "scene/FbxImportContext.h"
#include "scene/LevelLimits.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

namespace fbxscene {

namespace {

// Files written on another system separate folders with backslashes.
std::string localPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A path longer than the system takes names no file, and is not copied to
// find that out.
bool fileExists(std::string_view path)
{
    if (path.empty() || path.size() >= PATH_MAX) return false;
    struct stat info;
    return ::stat(localPath(std::string(path)).c_str(), &info) == 0;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The first value of a record's child record, as written.
std::string_view childValue(const ufbx_dom_node* record, const char* child)
{
    const ufbx_dom_node* found = record ? ufbx_dom_find(record, child) : nullptr;
    if (!found || found->values.count == 0) return std::string_view();
    const ufbx_dom_value& v = found->values.data[0];
    return v.value_blob.size ? view(v.value_blob) : view(v.value_str);
}

}  // namespace

TextureReader::TextureReader(ImportContext& context) : context_(context), folder_(folderOf(context.fileName)) {}

const TextureReader::VideoNames& TextureReader::videoNames(const ufbx_video& video)
{
    auto known = videos_.find(&video);
    if (known != videos_.end()) return known->second;
    VideoNames& names = videos_[&video];
    names.stored = view(video.raw_absolute_filename);
    names.relative = childValue(video.element.dom_node, "RelativeFilename");
    names.storedExists = fileExists(names.stored);
    return names;
}

KFbxTexture* TextureReader::read(const ufbx_texture& theirs)
{
    auto known = made_.find(&theirs);
    if (known != made_.end()) return known->second;

    // The relative name as written: where the file has none, ufbx makes
    // one up from the stored name.
    std::string_view stored = view(theirs.raw_absolute_filename);
    std::string_view relative = childValue(theirs.element.dom_node, "RelativeFilename");
    bool storedExists = false;
    if (theirs.video && stored.empty() && relative.empty()) {
        const VideoNames& names = videoNames(*theirs.video);
        stored = names.stored;
        relative = names.relative;
        storedExists = names.storedExists;
    } else {
        storedExists = fileExists(stored);
    }
    const bool useStored = storedExists || relative.empty();
    const bool absolute = !relative.empty() && (relative[0] == '/' || relative[0] == '\\');
    // Every texture keeps a name of its own, also where many share a video's.
    const std::size_t nameBytes =
        useStored ? stored.size() : absolute ? relative.size() : folder_.size() + relative.size();
    if (!context_.charges.charge(kObjectCost + theirs.name.length + nameBytes)) return nullptr;
    auto* made = context_.scene.make<KFbxTexture>(text(theirs.name));
    made_[&theirs] = made;
    if (useStored) made->fileName = localPath(std::string(stored));
    else made->fileName = absolute ? localPath(std::string(relative)) : folder_ + localPath(std::string(relative));
    // The scene keeps the file, and with it these bytes.
    made->content.data = static_cast<const unsigned char*>(theirs.content.data);
    made->content.size = made->content.data ? theirs.content.size : 0;
    return made;
}

}  // namespace fbxscene
