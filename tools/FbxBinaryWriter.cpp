/*
 * Validates the scene, builds its record tree and encodes all of it in memory before opening the
 * file, so a scene that fails validation leaves an existing file untouched.
 */
#include "tools/FbxBinaryWriter.h"

#include <fstream>

namespace fbxw {

bool writeFbxBinary(const Scene& scene, const std::string& path, const BinaryOptions& options, std::string* error)
{
    if (!validateScene(scene, error)) return false;
    const std::vector<unsigned char> bytes = binaryBytes(sceneRecords(scene), options);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error) *error = "cannot open " + path + " for writing";
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close so that errors while flushing the buffered bytes are reported too.
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace fbxw
