// Whole-file reads of run-time data that never block and never take more
// memory than the caller allows: only regular files are read, so a folder, a
// named pipe or a device (a link to /dev/zero, say) is refused at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class FileRead {
    Ok,
    CannotOpen,   // missing, or no permission
    NotRegular,   // a folder, pipe, socket or device
    TooLarge,     // more bytes than the limit
    ReadFailed,   // the read itself failed
};

// Opens path for reading without blocking (a pipe without a writer would
// otherwise wait for one) and keeps the descriptor only when it is a regular
// file. Returns the descriptor, or -1 with the reason in result.
int openRegularFile(const std::string& path, FileRead& result);

// The whole file into bytes, at most maxBytes of it; a file that holds more
// (or grows past the limit while it is read) is TooLarge, and bytes is then
// left empty.
FileRead readRegularFile(const std::string& path, std::size_t maxBytes, std::vector<unsigned char>& bytes);
FileRead readRegularFile(const std::string& path, std::size_t maxBytes, std::string& text);

// A short text for the reason, for error lines.
const char* fileReadText(FileRead result);

// The error line for a file that failed: "File <path> cannot be opened
// (<systemError's text>)", "File <path> is not a regular file", and so on.
// systemError is the errno of the failed call, or 0 when there is none.
std::string fileReadError(const std::string& path, FileRead result, int systemError);
