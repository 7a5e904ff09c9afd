// The file a kit scene was filled from, as ufbx read it. The scene holds it
// as an opaque link, and its nodes and stacks by their place in it; only the
// import, which makes it, and the evaluator, which takes animated values
// from it, look inside.
#pragma once

#include <ufbx.h>

#include <cstddef>

class SceneFile {
public:
    // Takes over what ufbx read; it is freed with the last scene that holds it.
    explicit SceneFile(ufbx_scene* read) : read_(read) {}
    ~SceneFile() { ufbx_free_scene(read_); }
    SceneFile(const SceneFile&) = delete;
    SceneFile& operator=(const SceneFile&) = delete;

    const ufbx_scene& scene() const { return *read_; }

    // The file's node, or stack's layers, at that place; null for one made
    // by hand (kNotInFile).
    const ufbx_node* node(std::size_t index) const
    {
        return index < read_->nodes.count ? read_->nodes.data[index] : nullptr;
    }
    const ufbx_anim* stack(std::size_t index) const
    {
        return index < read_->anim_stacks.count ? read_->anim_stacks.data[index]->anim : nullptr;
    }

private:
    ufbx_scene* read_;
};
