#include "scene/FbxImportFile.h"

#include "platform/FileRead.h"
#include "scene/FbxImportNodes.h"
#include "scene/FbxImportValues.h"
#include "scene/LevelLimits.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace fbxscene {

namespace {

// ufbx's reason in the game's words where the game has its own, else its
// own description; each names the file, since the game reads three.
std::string errorText(const ufbx_error& error, const std::string& fileName, std::size_t budget)
{
    const std::string theFile = "The file " + fileName;
    switch (error.type) {
    case UFBX_ERROR_NODE_DEPTH_LIMIT:
        return nodeDepthText(fileName);
    case UFBX_ERROR_MEMORY_LIMIT:
    case UFBX_ERROR_ALLOCATION_LIMIT:
    case UFBX_ERROR_OUT_OF_MEMORY:
        // ufbx names the allocator that ran out: its work memory, or the scene it makes.
        if (std::string(error.info, error.info_length) == "temp") return workMemoryText(fileName);
        return readingOverBudgetText(fileName, budget);
    case UFBX_ERROR_TRUNCATED_FILE:
        return theFile + " is cut short";
    case UFBX_ERROR_UNRECOGNIZED_FILE_FORMAT:
        return theFile + " is no FBX file";
    case UFBX_ERROR_UNSUPPORTED_VERSION:
        // Said of a file that failed and declares a version ufbx does not
        // read; 0 when it declares none, as text that is no FBX at all.
        if (std::string(error.info, error.info_length) == "0") return theFile + " is no FBX file";
        return theFile + " is of FBX version " + std::string(error.info, error.info_length) +
               ", which the game does not read";
    default:
        break;
    }
    const std::string description = text(error.description);
    if (description == "Cyclic node hierarchy") return cycleText(fileName);
    if (description == "Not an FBX file") return theFile + " is no FBX file";
    if (description == "Empty file") return theFile + " is empty";
    if (description.empty() || description == "Failed to load") return theFile + " is damaged";
    const std::string info(error.info, error.info_length);
    return theFile + " cannot be read (" + description + (info.empty() ? "" : ": " + info) + ")";
}

// How ufbx fails a polygon that points past its mesh's vertices: a check
// with no type, no message but its default, no detail. A failure with a
// reason (a memory limit, "Bad DEFLATE data") keeps it. Chosen over ufbx's
// error stack, which names the check only by internal function names and adds
// a quarter to its code; the few other reasonless checks that skipping the
// meshes avoids are unreadable mesh arrays too.
bool withoutReason(const ufbx_error& error)
{
    return error.type == UFBX_ERROR_UNKNOWN && text(error.description) == "Failed to load" && error.info_length == 0;
}

// A level file handed to ufbx a piece at a time, so that its bytes are never
// held whole: only a regular file, and no more than kMaxLevelFileBytes of it.
struct FileStream {
    int fd = -1;
    std::size_t given = 0;
    bool tooLarge = false;
    int readError = 0;  // errno of a failed read, kept before ufbx and close() can change it

    static std::size_t read(void* user, void* data, std::size_t size)
    {
        auto& stream = *static_cast<FileStream*>(user);
        for (;;) {
            const ssize_t got = ::read(stream.fd, data, size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                stream.readError = errno;
                return SIZE_MAX;
            }
            if (static_cast<std::size_t>(got) > kMaxLevelFileBytes - stream.given) {
                stream.tooLarge = true;
                return SIZE_MAX;
            }
            stream.given += static_cast<std::size_t>(got);
            return static_cast<std::size_t>(got);
        }
    }
};

// The file as ufbx reads it; null when the file cannot be read (the reason in
// error) or ufbx refuses it (the reason in failure).
ufbx_scene* load(const std::string& fileName, const ufbx_load_opts& opts, ufbx_error* failure, std::string& error)
{
    FileRead opened = FileRead::Ok;
    FileStream file;
    file.fd = openRegularFile(fileName, opened);
    if (file.fd < 0) {
        error = fileReadError(fileName, opened, opened == FileRead::CannotOpen ? errno : 0);
        return nullptr;
    }
    ufbx_stream stream = {};
    stream.read_fn = &FileStream::read;
    stream.user = &file;
    ufbx_scene* read = ufbx_load_stream(&stream, &opts, failure);
    ::close(file.fd);
    if (file.tooLarge)
        error = fileSizeText(fileName);
    else if (file.readError)
        error = fileReadError(fileName, FileRead::ReadFailed, file.readError);
    if (read && !error.empty()) {
        ufbx_free_scene(read);
        read = nullptr;
    }
    return read;
}

// ufbx refuses a mesh whose polygons point past its vertices by failing the
// whole file, without saying which mesh it was: read without meshes, a file
// that then loads says so.
std::string refusalText(const std::string& fileName, ufbx_load_opts opts, const ufbx_error& failure,
                        std::size_t budget)
{
    if (!withoutReason(failure)) return errorText(failure, fileName, budget);
    opts.ignore_geometry = true;
    std::string again;
    ufbx_scene* withoutMeshes = load(fileName, opts, nullptr, again);
    if (!withoutMeshes) return errorText(failure, fileName, budget);
    ufbx_free_scene(withoutMeshes);
    return "A mesh of " + fileName + " cannot be read";
}

}  // namespace

std::shared_ptr<const SceneFile> readLevelFile(const std::string& fileName, std::size_t budget, bool animation,
                                               std::string& error)
{
    // ufbx reads a memory limit of 0 as none.
    if (budget == 0) {
        error = readingOverBudgetText(fileName, budget);
        return nullptr;
    }
    ufbx_load_opts opts = {};
    // What ufbx holds of the file is part of the level's budget; its work
    // while reading has a limit of its own.
    opts.result_allocator.memory_limit = budget;
    opts.temp_allocator.memory_limit = kTempMemoryLimit;
    opts.node_depth_limit = kMaxNodeDepth;
    // A bad index is the mesh's fault, reported with its node, not clamped.
    opts.index_error_handling = UFBX_INDEX_ERROR_HANDLING_NO_INDEX;
    // Only what hangs below the root is the scene.
    opts.allow_nodes_out_of_root = true;
    // Takes, file names and records as written.
    opts.retain_dom = true;
    opts.ignore_animation = !animation;
    opts.file_format = UFBX_FILE_FORMAT_FBX;
    ufbx_error failure = {};
    ufbx_scene* read = load(fileName, opts, &failure, error);
    if (!read) {
        if (error.empty()) error = refusalText(fileName, opts, failure, budget);
        return nullptr;
    }
    const auto file = std::make_shared<const SceneFile>(read);
    // ufbx reads a file cut short, or one whose records close too early, as
    // far as it goes, which can be before its objects or past their record.
    const ufbx_dom_node* objects = read->dom_root ? ufbx_dom_find(read->dom_root, "Objects") : nullptr;
    if (!objects || objects->children.count == 0) {
        error = "The file " + fileName + " holds no objects";
        return nullptr;
    }
    return file;
}

}  // namespace fbxscene
