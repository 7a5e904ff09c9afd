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

// Reads the file on fd again from its start into bytes, which gives up what
// it held first and is then allocated once, at size. False when a read
// fails or the file does not hold exactly size bytes (it has grown or shrunk
// since it was sized): its end is found by a read into a byte of its own, so
// that bytes never grows past what was counted for it.
bool readWholeImageFile(int fd, std::vector<unsigned char>& bytes, std::size_t size);
