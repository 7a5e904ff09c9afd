/*
 * Opens only regular files, without blocking, and reads a whole one into a byte vector or a string
 * in 64 KiB chunks, up to the caller's limit. openRegular serves both the public open and readAll.
 * readAll fills a local buffer and swaps it out only on success, so the caller's buffer is empty
 * after any failure. The last two functions turn a result and an errno into error text.
 */
#include "platform/FileRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor of a regular file, opened without blocking, and its size;
// -1 otherwise.
int openRegular(const std::string& path, FileRead& result, off_t& size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result = FileRead::CannotOpen;
        return -1;
    }
    struct stat info;
    // The check is made on the open descriptor rather than the path, so it applies to the very
    // file that will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result = FileRead::NotRegular;
        return -1;
    }
    result = FileRead::Ok;
    size = info.st_size;
    return fd;
}

// Reads in pieces rather than trusting the size fstat gives: a file can grow
// while it is read, and some report no size at all.
template <class Buffer>
FileRead readAll(const std::string& path, std::size_t maxBytes, Buffer& out)
{
    out.clear();
    FileRead result;
    off_t size = 0;
    const int fd = openRegular(path, result, size);
    if (fd < 0) return result;
    Buffer bytes;
    // The fstat size only refuses early and sizes the reservation. A size of 0 reserves nothing
    // and leaves the limit to the loop.
    if (size > 0) {
        if (static_cast<unsigned long long>(size) > maxBytes) {
            ::close(fd);
            return FileRead::TooLarge;
        }
        bytes.reserve(static_cast<std::size_t>(size));
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            // A read cut short by a signal is tried again.
            if (errno == EINTR) continue;
            ::close(fd);
            return FileRead::ReadFailed;
        }
        // bytes.size() never exceeds maxBytes, so the subtraction cannot wrap: with a limit of
        // 100, 90 bytes held and 20 read, 20 > 10 gives TooLarge.
        if (static_cast<std::size_t>(got) > maxBytes - bytes.size()) {
            ::close(fd);
            return FileRead::TooLarge;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    out.swap(bytes);
    return FileRead::Ok;
}

} // namespace

int openRegularFile(const std::string& path, FileRead& result)
{
    off_t size = 0;
    return openRegular(path, result, size);
}

FileRead readRegularFile(const std::string& path, std::size_t maxBytes, std::vector<unsigned char>& bytes)
{
    return readAll(path, maxBytes, bytes);
}

FileRead readRegularFile(const std::string& path, std::size_t maxBytes, std::string& text)
{
    return readAll(path, maxBytes, text);
}

const char* fileReadText(FileRead result)
{
    switch (result) {
    case FileRead::Ok: return "read";
    case FileRead::CannotOpen: return "cannot be opened";
    case FileRead::NotRegular: return "not a regular file";
    case FileRead::TooLarge: return "too large";
    case FileRead::ReadFailed: return "cannot be read";
    }
    // Reached only by a value outside the enumerators.
    return "cannot be read";
}

std::string fileReadError(const std::string& path, FileRead result, int systemError)
{
    // NotRegular and TooLarge read with "is", as in "File a.png is too large"; the others read as
    // in "File a.png cannot be opened", with strerror's text in brackets when an errno is given.
    std::string line = "File " + path + (result == FileRead::NotRegular || result == FileRead::TooLarge ? " is " : " ") +
                       fileReadText(result);
    if (systemError != 0) line += std::string(" (") + std::strerror(systemError) + ")";
    return line;
}
