// Files for tests that write their own fixtures: one scratch directory per test
// process, and small readers and writers of whole files.
#pragma once

#include <glm/glm.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// A fresh directory under /tmp named after the test executable, made on first
// use and removed with everything in it when the process ends; parallel test
// processes never share one. Falls back to /tmp itself when none can be made.
inline const std::string& scratchDir()
{
    struct Directory {
        std::string path;
        pid_t owner = getpid();
        Directory()
        {
            std::string pattern = std::string("/tmp/") + program_invocation_short_name + "_XXXXXX";
            const char* made = mkdtemp(pattern.data());
            path = made ? made : "/tmp";
        }
        // A forked child (a death test) ends with the parent's copy; only the
        // process that made the directory removes it.
        ~Directory()
        {
            if (getpid() != owner || path == "/tmp") return;
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Directory dir;
    return dir.path;
}

// The whole file, or an empty string when it cannot be read.
inline std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A 24-bit BMP; pixel(x, y) gives the RGB of a pixel, y = 0 the top row.
template <class Pixel>
void writeBmp(const std::string& path, int width, int height, Pixel pixel)
{
    const int rowBytes = (width * 3 + 3) & ~3;
    const int dataBytes = rowBytes * height;
    std::vector<unsigned char> file(54 + dataBytes, 0);
    auto put32 = [&](int at, unsigned value) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<unsigned>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(width));
    put32(22, static_cast<unsigned>(height));
    file[26] = 1;
    file[28] = 24;
    put32(34, static_cast<unsigned>(dataBytes));
    for (int row = 0; row < height; ++row) {  // stored bottom row first
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const glm::ivec3 rgb = pixel(x, y);
            unsigned char* p = &file[54 + row * rowBytes + x * 3];
            p[0] = static_cast<unsigned char>(rgb.b);
            p[1] = static_cast<unsigned char>(rgb.g);
            p[2] = static_cast<unsigned char>(rgb.r);
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
}
