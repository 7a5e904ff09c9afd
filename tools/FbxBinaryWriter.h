// Writes a document of FBX records in the binary form of the format, as the
// modelling tools' exporters do: 32-bit record headers (7.4) or 64-bit ones
// (7.5), names as "Name\0\1Class", arrays raw or zlib-packed.
//
// For test fixtures: a scene written with FbxAsciiWriter.h is read back with
// the game's document reader and written again in binary form, so the same
// scene can be imported from both forms. Value types follow what exporters
// write for each record and property type.
#pragma once

#include "scene/FbxDocument.h"

#include <string>
#include <vector>

namespace fbxw {

struct BinaryOptions {
    int version = 7400;           // 7500 and later: 64-bit record headers
    bool compressArrays = false;  // zlib-pack every array
};

// The document's bytes in binary form.
std::vector<unsigned char> encodeFbxBinary(const fbxdoc::Document& document, const BinaryOptions& options);

// Reads an ASCII FBX file and writes it in binary form. False, with the
// reason in *error when given, if either file fails.
bool convertToBinary(const std::string& asciiPath, const std::string& binaryPath, const BinaryOptions& options,
                     std::string* error);

}  // namespace fbxw
