// A scene file read by ufbx itself, apart from the game's kit layer, for
// tests that check what a file holds: no unit, axis or pivot conversion, and
// a node the file leaves out of the tree stays out of it. Freed with the owner.
#pragma once

#include <ufbx.h>

#include <string>

struct UfbxFile {
    ufbx_scene* scene = nullptr;
    std::string error;  // ufbx's reason when scene is null

    explicit UfbxFile(const std::string& path)
    {
        ufbx_load_opts opts = {};
        opts.allow_nodes_out_of_root = true;
        ufbx_error e;
        scene = ufbx_load_file(path.c_str(), &opts, &e);
        if (!scene) {
            char text[512];
            ufbx_format_error(text, sizeof text, &e);
            error = text;
        }
    }
    ~UfbxFile() { ufbx_free_scene(scene); }
    UfbxFile(const UfbxFile&) = delete;
    UfbxFile& operator=(const UfbxFile&) = delete;
};

inline std::string str(const ufbx_string& s)
{
    return std::string(s.data, s.length);
}
