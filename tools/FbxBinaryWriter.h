// Writes a scene (see FbxAsciiWriter.h) in the binary form of the format, as
// the modelling tools' exporters do: 32-bit record headers (7.4) or 64-bit
// ones (7.5), names as "Name\0\1Class", arrays raw or zlib-packed. The
// records and their value types are the ones the ASCII writer writes, so the
// same scene can be imported from both forms.
#pragma once

#include "tools/FbxAsciiWriter.h"
#include "tools/FbxRecords.h"

#include <string>

namespace fbxw {

// Writes the scene in binary form. Returns false (with a reason in *error,
// when given) if the scene is inconsistent or the file cannot be written.
bool writeFbxBinary(const Scene& scene, const std::string& path, const BinaryOptions& options, std::string* error);

}  // namespace fbxw
