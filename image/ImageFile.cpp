#include "image/ImageFile.h"

#include "image/ImageHeader.h"
#include "platform/FileRead.h"

bool readImageFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    // Read here, not by DevIL: only a regular file, and no more of it than an
    // image may take.
    return readRegularFile(path, kImageFileByteLimit, bytes) == FileRead::Ok;
}
