// One scene file through the whole import the game does at start: the kit's
// importer, then a SceneModel (textures, animation stack, meshes). Shared by
// the fuzz target and the replay test of the inputs it once crashed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sceneimport {

struct Outcome {
    bool imported = false;  // Initialize and Import both succeeded
    int meshes = 0;         // meshes the scene model built
    int texturedMeshes = 0; // of them, those drawn with their texture
};

// Imports the file and, when it imports, builds a SceneModel from it (a GL
// context must be current). Everything made is released again, so this can
// run many times in one process.
Outcome importFile(const std::string& path);

// Writes the bytes to a file named like a level file in a private temporary
// folder, then imports it as above.
Outcome importBytes(const std::uint8_t* data, std::size_t size);

} // namespace sceneimport
