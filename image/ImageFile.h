// The bytes of an image file, read before anything looks at them.
#pragma once

#include <string>
#include <vector>

// Reads the file at path into bytes: only a regular file, and no more of it
// than an image file may take (kImageFileByteLimit). False otherwise.
bool readImageFile(const std::string& path, std::vector<unsigned char>& bytes);
