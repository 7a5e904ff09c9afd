// The bytes of an image file, read before anything looks at them: a prefix
// for the header check first, the rest only when the check wants it.
#pragma once

#include <cstddef>
#include <vector>

// Bytes a header check reads before the rest of the file: enough for every
// header but those of a check that walks the file (PNG chunks, GIF frames,
// TIFF pages).
constexpr std::size_t kImageHeaderPrefixBytes = 64 * 1024;

// Appends what fd holds to bytes until bytes holds limit bytes or the file
// ends. False when a read fails.
bool readImageBytes(int fd, std::vector<unsigned char>& bytes, std::size_t limit);
