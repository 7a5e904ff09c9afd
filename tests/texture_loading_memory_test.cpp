// What the game itself allocates while an image loads, counted through this
// executable's own operator new and delete, against what the texture budget
// reserved for it: the file's bytes while they are read and DevIL reads them,
// then the decoded picture. DevIL's own pictures come from malloc and are
// not seen here; their share of the reservation is left out of the figures.
#include "image/ImageFile.h"
#include "scene/TextureLoading.h"
#include "scene/TextureMemory.h"
#include "tests/ImageFixtures.h"
#include "tests/ScratchFiles.h"

#include <gtest/gtest.h>

#include <IL/il.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Bytes live through operator new, the most since the last reset, and the
// largest single request since then.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_largest{0};

void raise(std::atomic<std::size_t>& most, std::size_t value)
{
    std::size_t seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
}

// Each block carries the size asked for ahead of it, so that the figures are
// the bytes asked for, not what malloc rounds them up to.
constexpr std::size_t kAhead = alignof(std::max_align_t);

void* counted(std::size_t bytes)
{
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + kAhead));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = bytes;
    raise(g_peak, g_live += bytes);
    raise(g_largest, bytes);
    return block + kAhead;
}

void uncounted(void* p)
{
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kAhead;
    g_live -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t bytes)
{
    if (void* p = counted(bytes)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes)
{
    if (void* p = counted(bytes)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return counted(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return counted(bytes); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }

namespace {

std::size_t fileSize(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

// The little a load allocates besides the file and the picture: the image
// record and a name.
constexpr std::size_t kBookkeeping = 256;

TEST(TextureLoadingMemory, AnImageLoadsWithinWhatWasReservedForTheFileAndThePicture)
{
    ilInit();
    const struct {
        const char* what;
        bool sixteen;
    } cases[] = {
        // 2 MiB of file for a picture of 1 MiB.
        {"16-bit RGBA: the file larger than the picture", true},
        // About 1 MiB of each.
        {"8-bit RGBA: the file about as large as the picture", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratchDir() + "/counted" + (c.sixteen ? "16" : "8") + ".png";
        ASSERT_TRUE(imagefix::noisyRgbaPng(path, 512, c.sixteen));
        const std::size_t file = fileSize(path);
        // Past the prefix a header check reads first, so the file is read in
        // two steps.
        ASSERT_GT(file, kImageHeaderPrefixBytes);
        TextureMemory memory(kLevelTextureBudget);

        const std::size_t before = g_live;
        g_peak = before;
        g_largest = 0;
        TextureImage* image = loadImageFile(path, nullptr, &memory);
        const std::size_t peak = g_peak - before, largest = g_largest;
        ASSERT_NE(image, nullptr);

        // What the budget still holds is the picture's reservation.
        const std::size_t picture = kLevelTextureBudget - memory.left();
        // The file is read into exactly the bytes counted for it, and is
        // gone before the picture is made.
        EXPECT_LE(largest, std::max(file, picture));
        EXPECT_LE(peak, std::max(file, picture) + kBookkeeping)
            << "file " << file << ", picture " << picture << ", largest allocation " << largest;
        delete[] image->pixels;
        delete image;
    }
}

} // namespace
