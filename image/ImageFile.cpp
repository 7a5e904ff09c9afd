/*
 * Reads a file through a POSIX descriptor in reads of at most 1 MiB; readWholeImageFile rereads
 * from the start into one allocation and checks that the file ends exactly at the counted size.
 */
#include "image/ImageFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool readImageBytes(int fd, std::vector<unsigned char>& bytes, std::size_t limit)
{
    while (bytes.size() < limit) {
        const std::size_t at = bytes.size();
        const std::size_t want = std::min<std::size_t>(limit - at, std::size_t(1) << 20);
        bytes.resize(at + want);
        const ssize_t got = ::read(fd, bytes.data() + at, want);
        // Shrinks back so an interrupted or failed read leaves only the bytes that were actually
        // read.
        bytes.resize(at + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
    }
    return true;
}

bool readWholeImageFile(int fd, std::vector<unsigned char>& bytes, std::size_t size)
{
    std::vector<unsigned char>().swap(bytes);
    bytes.reserve(size);
    if (::lseek(fd, 0, SEEK_SET) != 0 || !readImageBytes(fd, bytes, size) || bytes.size() != size) return false;
    unsigned char past;
    for (;;) {
        const ssize_t got = ::read(fd, &past, 1);
        if (got < 0 && errno == EINTR) continue;
        return got == 0;
    }
}
