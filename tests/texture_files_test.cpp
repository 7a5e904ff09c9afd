// Texture files read and decoded once for the game: many textures, by any
// of the file's names and in any level, share its outcome; what decoding
// holds is counted in the texture budget before DevIL starts; a file whose
// header is refused is not read past its first bytes.
#include "image/DevilDecoder.h"
#include "image/ImageFile.h"
#include "scene/FbxKit.h"
#include "scene/Mesh.h"
#include "scene/TextureLoading.h"
#include "scene/SceneModel.h"
#include "scene/TextureFiles.h"
#include "scene/TextureMemory.h"
#include "tests/GlTestContext.h"
#include "tests/ImageFixtures.h"
#include "tests/TexturedBoxes.h"

#include <gtest/gtest.h>

#include <IL/il.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 512;
const std::size_t kImage = TextureMemory::imageBytes(kSide, kSide);
const std::size_t kObject = TextureMemory::textureObjectBytes(kSide, kSide);
// DevIL keeps its table of row pointers of a PNG that fails to decode, 8
// bytes a row: it stays counted.
constexpr std::size_t kRowPointer = 8;

class TextureFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GlTestContext::ensure());
        ilInit();
        g_levelTextureFiles.freeAll();
        g_levelTextureMemory = TextureMemory(kLevelTextureBudget);
    }
    void TearDown() override
    {
        g_levelTextureFiles.freeAll();
        g_levelTextureMemory = TextureMemory(kLevelTextureBudget);
    }
};

// A PNG header with no picture behind it: checked, then DevIL fails it.
std::string brokenFile(const std::string& name)
{
    const std::string path = scratchDir() + "/" + name;
    imagefix::writeFile(path, imagefix::pngHeader(kSide, kSide));
    return path;
}

// The same file under another name: a symbolic link and a hard link.
std::string symlinkTo(const std::string& target, const std::string& name)
{
    const std::string path = scratchDir() + "/" + name;
    ::unlink(path.c_str());
    EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    return path;
}
std::string hardLinkTo(const std::string& target, const std::string& name)
{
    const std::string path = scratchDir() + "/" + name;
    ::unlink(path.c_str());
    EXPECT_EQ(::link(target.c_str(), path.c_str()), 0);
    return path;
}

// Levels converted in turn: their models, what converting them wrote and how
// many pictures it decoded.
struct Converted {
    std::vector<SceneModel*> models;
    std::string out;
    std::uint64_t decoded = 0;
};

Converted convertCounting(const std::vector<std::string>& paths)
{
    Converted levels;
    const std::uint64_t before = decodeCount();
    levels.models = keptSceneModels(paths, &levels.out);
    levels.decoded = decodeCount() - before;
    return levels;
}

std::string couldNotLoad(const std::string& name)
{
    return "Could not load: " + name + "\n";
}

TEST_F(TextureFilesTest, FileNamedByManyTexturesInTwoLevelsIsDecodedOnceAndHeldOnce)
{
    const std::string picture = gradientBmp("shared.bmp", kSide);
    const std::string soft = symlinkTo(picture, "shared_soft.bmp");
    const std::string hard = hardLinkTo(picture, "shared_hard.bmp");
    const std::string first = texturedBoxesFile("named_three_ways", {picture, soft, hard});
    const std::string second = texturedBoxesFile("named_again", {hard, picture});

    const Converted levels = convertCounting({first, second});
    for (const SceneModel* model : levels.models) ASSERT_NE(model, nullptr);
    EXPECT_EQ(levels.decoded, 1u);
    EXPECT_EQ(levels.out, "");
    ASSERT_EQ(levels.models[0]->textures.size(), 1u);
    ASSERT_EQ(levels.models[1]->textures.size(), 1u);
    EXPECT_EQ(levels.models[0]->textures[0], levels.models[1]->textures[0]);
    for (const SceneModel* model : levels.models)
        for (const Mesh* mesh : model->meshes()) EXPECT_TRUE(mesh->textured);
    // One picture, five texture objects.
    EXPECT_EQ(g_levelTextureMemory.left(), kLevelTextureBudget - kImage - 5 * kObject);
}

TEST_F(TextureFilesTest, FileThatFailsIsDecodedOnceAndSaidForEachTexture)
{
    const std::string broken = brokenFile("broken.png");
    const std::string soft = symlinkTo(broken, "broken_soft.png");
    const std::string first = texturedBoxesFile("broken_twice", {broken, soft});
    const std::string second = texturedBoxesFile("broken_again", {broken});

    const Converted levels = convertCounting({first, second});
    for (const SceneModel* model : levels.models) ASSERT_NE(model, nullptr);
    EXPECT_EQ(levels.decoded, 1u);
    EXPECT_EQ(levels.out, couldNotLoad(broken) + couldNotLoad(soft) + couldNotLoad(broken));
    for (const SceneModel* model : levels.models) {
        EXPECT_TRUE(model->textures.empty());
        for (const Mesh* mesh : model->meshes()) EXPECT_FALSE(mesh->textured);
    }
    EXPECT_EQ(g_levelTextureMemory.left(), kLevelTextureBudget - kSide * kRowPointer);
}

// A file rewritten in place keeps its inode but is another picture: told
// apart by its size, or, for a picture saved again at the same dimensions,
// by its change time alone.
TEST_F(TextureFilesTest, FileRewrittenInPlaceIsReadAgain)
{
    const std::string path = brokenFile("rewritten.bmp.png");
    testing::internal::CaptureStdout();
    EXPECT_EQ(g_levelTextureFiles.file(path, nullptr), nullptr);
    testing::internal::GetCapturedStdout();
    ilInit();
    ASSERT_TRUE(imagefix::saveWithDevil(path, 64, 32, [](int x, int y, int c) { return x + y + c; }));
    const TextureImage* image = g_levelTextureFiles.file(path, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(g_levelTextureFiles.file(path, nullptr), image);

    const std::string bmp = scratchDir() + "/resaved.bmp";
    auto grey = [](int shade) { return [shade](int, int) { return glm::ivec3(shade); }; };
    writeBmp(bmp, 16, 16, grey(10));
    const TextureImage* first = g_levelTextureFiles.file(bmp, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(int(first->pixels[0]), 10);
    struct stat before, after;
    ASSERT_EQ(::stat(bmp.c_str(), &before), 0);
    // Saved again until the clock that stamps a file's times has moved on.
    for (int tries = 0; tries < 2000; ++tries) {
        writeBmp(bmp, 16, 16, grey(200));
        ASSERT_EQ(::stat(bmp.c_str(), &after), 0);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) break;
        ::usleep(1000);
    }
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    const TextureImage* second = g_levelTextureFiles.file(bmp, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(int(second->pixels[0]), 200);
}

// Embedded bytes are known by where they lie: the textures of one Video
// share them, and so their picture.
TEST_F(TextureFilesTest, EmbeddedBytesSharedByTexturesAreDecodedOnce)
{
    const std::string path = gradientBmp("embedded.bmp", kSide);
    const imagefix::Bytes bytes = imagefix::readFile(path);
    const imagefix::Bytes copy = bytes;
    const std::uint64_t before = decodeCount();
    const TextureImage* first = g_levelTextureFiles.embedded(bytes.data(), bytes.size(), "a.bmp", nullptr);
    const TextureImage* again = g_levelTextureFiles.embedded(bytes.data(), bytes.size(), "b.bmp", nullptr);
    const TextureImage* other = g_levelTextureFiles.embedded(copy.data(), copy.size(), "c.bmp", nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
    EXPECT_EQ(decodeCount() - before, 2u);
    g_levelTextureFiles.freeAll();
    EXPECT_EQ(g_levelTextureMemory.left(), kLevelTextureBudget);
}

// ---- What decoding holds, counted before DevIL starts ----

// An RGBA PNG of kSide x kSide at 8 or 16 bits a channel.
std::string rgbaPng(const std::string& name, bool sixteen)
{
    const std::string path = scratchDir() + "/" + name;
    EXPECT_TRUE(imagefix::noisyRgbaPng(path, kSide, sixteen));
    return path;
}

std::size_t fileSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<std::size_t>(in.tellg());
}

// DevIL's copy into RGBA converts 64 rows of a 512-pixel picture at a time,
// through 16 bytes a pixel: 512 KiB beside the two pictures.
constexpr std::size_t kCopyBand = std::size_t(512) << 10;

// Decoding peaks with DevIL's picture at the file's depth beside the file's
// bytes, or beside the picture kept and the copy's band, whichever is more.
// A budget one byte short of that refuses the file and takes nothing; the
// peak itself loads it and keeps only the picture.
TEST_F(TextureFilesTest, DecodingMustFitItsPeakAndGivesBackAllButThePicture)
{
    const struct {
        const char* what;
        bool sixteen;
    } cases[] = {
        // About 1 MiB of file: the picture kept and the band decide.
        {"8-bit, DevIL's picture at 4 bytes a pixel", false},
        // About 2 MiB of file: the file decides.
        {"16-bit, DevIL's picture at 8 bytes a pixel", true},
    };
    for (const auto& c : cases) {
        const std::string path = rgbaPng(std::string("reserve") + (c.sixteen ? "16" : "8") + ".png", c.sixteen);
        const std::size_t file = fileSize(path);
        ASSERT_EQ(file > kImage + kCopyBand, c.sixteen) << file;
        const std::size_t devil = std::size_t(kSide) * kSide * (c.sixteen ? 8 : 4);
        const std::size_t peak = devil + std::max(file, kImage + kCopyBand);
        for (const std::size_t budget : {peak - 1, peak}) {
            SCOPED_TRACE(std::string(c.what) + (budget < peak ? ", a budget one byte short" : ", a budget of the peak"));
            TextureMemory memory(budget);
            testing::internal::CaptureStdout();
            TextureImage* image = loadImageFile(path, nullptr, &memory);
            const std::string out = testing::internal::GetCapturedStdout();
            if (budget < peak) {
                EXPECT_EQ(image, nullptr);
                EXPECT_EQ(out, couldNotLoad(path) + "The levels' textures are over their memory budget of " +
                                   std::to_string(budget >> 20) + " MB\n");
                EXPECT_EQ(memory.left(), budget);
            } else {
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(out, "");
                EXPECT_EQ(memory.left(), budget - kImage);
                delete[] image->pixels;
                delete image;
            }
        }
    }
}

// A decode that fails gives back all it took, the file's bytes read past the
// header's prefix included, and nothing more: the budget is back where it
// was, with what it held before still held, but for DevIL's row table.
TEST_F(TextureFilesTest, DecodeThatFailsGivesBackExactlyWhatItTook)
{
    auto pixels = [](int x, int y, int c) { return x * 7 + y * 3 + c * 50; };
    const struct {
        const char* what;
        imagefix::Bytes bytes;
        std::size_t rows;
    } cases[] = {
        {"a header without pixels, within the prefix", imagefix::pngHeader(kSide, kSide), kSide},
        // 257 KiB, stored: libpng finds the checksum wrong once every row is
        // decoded.
        {"a stored picture whose Adler-32 is wrong, past the prefix", imagefix::storedPng(256, 256, pixels, true),
         256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratchDir() + "/fails.png";
        imagefix::writeFile(path, c.bytes);
        TextureMemory memory(kLevelTextureBudget);
        // More than any picture here: a picture given back too many shows
        // in what is left.
        const std::size_t held = std::size_t(8) << 20;
        ASSERT_TRUE(memory.take(held));
        const std::uint64_t before = decodeCount();
        testing::internal::CaptureStdout();
        {
            imagefix::DevilKeepsItsRowTable kept;
            EXPECT_EQ(loadImageFile(path, nullptr, &memory), nullptr);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), couldNotLoad(path));
        EXPECT_EQ(decodeCount() - before, 1u);
        EXPECT_EQ(memory.left(), kLevelTextureBudget - held - c.rows * kRowPointer);
    }
}

// ---- Decoding bounded over the game ----

// What this process has read from files so far.
std::uint64_t bytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}


// Every decode counts, those that fail at their end included: past the
// budget a file is refused before DevIL sees it, said once for the file. A
// fresh game (the files freed) has its whole budget again.
TEST_F(TextureFilesTest, DecodingOverTheGameIsBoundedFailedDecodesIncluded)
{
    // Four distinct files of 64 x 64 whose Adler-32 is wrong.
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(scratchDir() + "/bad" + std::to_string(i) + ".png");
        imagefix::writeFile(files.back(),
                            imagefix::storedPng(64, 64, [i](int x, int y, int c) { return x + y + c + i; }, true));
    }
    const std::uint64_t three = 3 * 64 * 64;
    g_levelTextureMemory = TextureMemory(kLevelTextureBudget, three);
    const std::uint64_t before = decodeCount();
    testing::internal::CaptureStdout();
    {
        imagefix::DevilKeepsItsRowTable kept;
        for (const std::string& file : files) EXPECT_EQ(g_levelTextureFiles.file(file, nullptr), nullptr);
        EXPECT_EQ(g_levelTextureFiles.file(files[3], nullptr), nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              couldNotLoad(files[0]) + couldNotLoad(files[1]) + couldNotLoad(files[2]) + couldNotLoad(files[3]) +
                  "The levels' textures are over their decoding budget of 12288 pixels\n");
    EXPECT_EQ(decodeCount() - before, 3u);
    EXPECT_EQ(g_levelTextureMemory.left(), kLevelTextureBudget - 3 * 64 * kRowPointer);
    // A file whose header its first bytes hold is turned away before the
    // rest of it is read.
    const std::string picture = gradientBmp("past_the_decoding.bmp", kSide);
    const std::uint64_t read = bytesReadByProcess();
    testing::internal::CaptureStdout();
    EXPECT_EQ(g_levelTextureFiles.file(picture, nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              couldNotLoad(picture) + "The levels' textures are over their decoding budget of 12288 pixels\n");
    EXPECT_LT(bytesReadByProcess() - read, 2 * kImageHeaderPrefixBytes);
    EXPECT_EQ(decodeCount() - before, 3u);

    g_levelTextureFiles.freeAll();
    testing::internal::CaptureStdout();
    {
        imagefix::DevilKeepsItsRowTable kept;
        EXPECT_EQ(g_levelTextureFiles.file(files[3], nullptr), nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), couldNotLoad(files[3]));
    EXPECT_EQ(decodeCount() - before, 4u);
}

// ---- The header checked before the file is read whole ----


// A file of `size` bytes, sparse, that starts with prefix.
std::string sparseFile(const std::string& name, const imagefix::Bytes& prefix, std::size_t size)
{
    const std::string path = scratchDir() + "/" + name;
    imagefix::writeFile(path, prefix);
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
}

TEST_F(TextureFilesTest, FileWhoseHeaderIsRefusedIsNotReadPastItsStart)
{
    const std::size_t size = std::size_t(100) << 20;
    // No image at all; a PNG declaring more than the game takes; a PNG
    // whose chunks run on, which only the whole file can decide: a text
    // chunk after IHDR that runs to the end of the file.
    imagefix::Bytes huge = imagefix::pngHeader(65536, 65536);
    imagefix::Bytes runsOn = imagefix::pngSignatureAndIhdr(64, 64);
    imagefix::put32be(runsOn, static_cast<std::uint32_t>(size - runsOn.size() - 12));
    imagefix::append(runsOn, "tEXt");
    const struct {
        const char* name;
        imagefix::Bytes prefix;
        bool readOn;
    } cases[] = {
        {"zeros.png", {}, false},
        {"huge.png", huge, false},
        {"chunks.png", runsOn, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sparseFile(c.name, c.prefix, size);
        const std::uint64_t before = bytesReadByProcess();
        testing::internal::CaptureStdout();
        EXPECT_EQ(g_levelTextureFiles.file(path, nullptr), nullptr);
        EXPECT_EQ(g_levelTextureFiles.file(path, nullptr), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), couldNotLoad(path) + couldNotLoad(path));
        const std::uint64_t read = bytesReadByProcess() - before;
        if (c.readOn)
            EXPECT_GE(read, size);
        else
            EXPECT_LT(read, std::uint64_t(1) << 20);
        EXPECT_EQ(g_levelTextureMemory.left(), kLevelTextureBudget);
    }
}

} // namespace
