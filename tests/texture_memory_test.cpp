// The levels' texture budget: what a texture object is counted at, the
// budget's bounds and its console message, and what a scene model does past
// it (an image not loaded, a mesh drawn untextured, said once for the file).
#include "image/ImageHeader.h"
#include "scene/FbxKit.h"
#include "scene/Mesh.h"
#include "scene/SceneModel.h"
#include "scene/TextureMemory.h"
#include "tests/GlTestContext.h"
#include "tests/ImageFixtures.h"
#include "tests/TexturedBoxes.h"

#include <gtest/gtest.h>

#include <IL/il.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

struct SideCase {
    std::size_t width, height;
    std::size_t gluWidth, gluHeight;  // the sides GLU scales the image to for its mipmaps
};

// GLU scales a side to the nearest power of two: one whose next two bits
// below the top are "11" (3 · 2^k, 7, 480) rounds up, any other down.
const SideCase kSides[] = {
    {1, 1, 1, 1},     {1, 2, 1, 2},   {256, 256, 256, 256}, {4096, 4096, 4096, 4096}, {3, 3, 4, 4},
    {96, 48, 128, 64}, {7, 1, 8, 1},  {5, 5, 4, 4},         {640, 480, 512, 512},
};

// What one texture object of a shape held at its dearest on Mesa's software
// driver (llvmpipe, Mesa 22.3, under Xvfb), in KB: the most of the resident
// growth per object over up to 1000 objects uploaded as the game uploads
// them, after a frame that draws each once, and at one upload's peak with
// GLU's working copies (bench/texture_object_bench, the most of three runs).
struct Measured {
    std::size_t width, height, kilobytes;
};

const Measured kMeasured[] = {
    // Small ones: what a frame keeps for each texture it draws with.
    {1, 1, 38},
    {2, 2, 39},
    {3, 3, 40},
    {5, 5, 40},
    {7, 7, 41},
    {16, 16, 43},
    {33, 33, 50},
    {64, 64, 78},
    {256, 256, 599},
    // One texel across or one row down: rows padded to 64 bytes, in fours.
    {1, 16, 42},
    {16, 1, 41},
    {1, 64, 52},
    {64, 1, 43},
    {1, 4096, 773},
    {4096, 1, 212},
    {2, 4096, 773},
    {4096, 2, 212},
    {3, 4096, 774},
    {4096, 3, 212},
    {4095, 1, 211},
    {1, 4095, 773},
    {5, 4093, 773},
    {4093, 5, 212},
    {3072, 1, 209},
    {1, 3072, 773},
    {17, 1000, 212},
    {1000, 17, 172},
    // GLU scales them: the level uploaded stays resident beside GLU's.
    {96, 48, 115},
    {640, 480, 3848},
    {768, 768, 16916},
    {1023, 1023, 13652},
    {1024, 1024, 10776},
    {3000, 3000, 58644},
    // Scaled up to the largest, with GLU's 80 MB of working copies.
    {3072, 3072, 234636},
    {4096, 4096, 173116},
};

TEST(TextureMemory, ObjectBytesCoverWhatTheDriverWasMeasuredToHold)
{
    for (const Measured& m : kMeasured) {
        SCOPED_TRACE(std::to_string(m.width) + " x " + std::to_string(m.height));
        EXPECT_GE(TextureMemory::textureObjectBytes(m.width, m.height), m.kilobytes << 10);
    }
}

// The dearest objects (4096 x 4096, and 3072 x 3072 that GLU scales up to
// it: 173 and 235 MB measured at their peak) still texture a mesh beside
// their picture.
TEST(TextureMemory, DearestObjectsFitBesideTheirPicture)
{
    for (std::size_t side : {std::size_t(3072), std::size_t(4096)}) {
        SCOPED_TRACE(side);
        EXPECT_LE(TextureMemory::imageBytes(side, side) + TextureMemory::textureObjectBytes(side, side),
                  kLevelTextureBudget);
    }
}

// The sides of the table are the ones GLU itself picks.
TEST(TextureMemory, TableSidesAreTheOnesGluBuildsMipmapsAt)
{
    ASSERT_TRUE(GlTestContext::ensure());
    for (const SideCase& c : kSides) {
        if (c.width * c.height > 640 * 480) continue;
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<unsigned char> pixels(TextureMemory::imageBytes(c.width, c.height), 128);
        TextureImage image;
        image.width = static_cast<int>(c.width);
        image.height = static_cast<int>(c.height);
        image.pixels = pixels.data();
        GLuint texture = uploadTexture(image, true);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(static_cast<std::size_t>(width), c.gluWidth);
        EXPECT_EQ(static_cast<std::size_t>(height), c.gluHeight);
        glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(TextureMemory, TakesOnlyWhatFitsAndGivesBackWhatWasTaken)
{
    TextureMemory memory(1000);
    EXPECT_FALSE(memory.take(1001));
    EXPECT_EQ(memory.left(), 1000u);
    EXPECT_TRUE(memory.take(600));
    EXPECT_FALSE(memory.take(401));
    EXPECT_EQ(memory.left(), 400u);
    EXPECT_TRUE(memory.take(400));
    EXPECT_EQ(memory.left(), 0u);
    EXPECT_FALSE(memory.take(1));
    EXPECT_TRUE(memory.take(0));
    memory.giveBack(300);
    EXPECT_EQ(memory.left(), 300u);
    memory.giveBack(700);
    EXPECT_EQ(memory.left(), 1000u);
}

// Giving back more than is held is an accounting mistake: the game stops
// with a message rather than go on with a budget that bounds nothing.
TEST(TextureMemoryDeathTest, GivingBackMoreThanIsHeldEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TextureMemory memory(1000);
            memory.giveBack(1);
        },
        "Texture memory accounting: 1 bytes given back, but only 0 are held");
    EXPECT_DEATH(
        {
            TextureMemory memory(1000);
            memory.take(600);
            memory.giveBack(601);
        },
        "Texture memory accounting: 601 bytes given back, but only 600 are held");
}

std::string overBudget(const std::string& file, std::size_t megabytes)
{
    return "Could not load: " + file + "\nThe levels' textures are over their memory budget of " +
           std::to_string(megabytes) + " MB\n";
}

TEST(TextureMemory, OverBudgetIsSaidOncePerFile)
{
    TextureMemory memory(kLevelTextureBudget);
    testing::internal::CaptureStdout();
    memory.reportOverBudget("Textures/marble.png");
    memory.reportOverBudget("Textures/marble.png");
    memory.reportOverBudget("Textures/wall.png");
    memory.reportOverBudget("Textures/marble.png");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              overBudget("Textures/marble.png", 300) + overBudget("Textures/wall.png", 300));
}

// ---- Scene models under a texture budget ----

class TextureBudget : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GlTestContext::ensure()); }
    void TearDown() override { g_levelTextureMemory = TextureMemory(kLevelTextureBudget); }
};

// 512 x 512: a decoded image of just over 1 MB, a texture object of 2.3 MB.
constexpr int kSide = 512;
const std::size_t kImage = TextureMemory::imageBytes(kSide, kSide);
const std::size_t kObject = TextureMemory::textureObjectBytes(kSide, kSide);

std::string pictureFile()
{
    return gradientBmp("picture.bmp", kSide);
}

void expectUntextured(const Mesh* mesh)
{
    EXPECT_FALSE(mesh->textured);
    EXPECT_EQ(mesh->texture, 0u);
    EXPECT_EQ(mesh->uvBuffer, 0u);
    EXPECT_TRUE(mesh->uvs.empty());
    EXPECT_EQ(mesh->positions.size(), 108u);
}

TEST_F(TextureBudget, MeshesPastTheBudgetAreDrawnUntexturedAndSaidOnce)
{
    const std::string picture = pictureFile();
    const std::size_t budget = std::size_t(4) << 20;
    ASSERT_LE(kImage + kObject, budget);
    ASSERT_GT(kImage + 2 * kObject, budget);
    g_levelTextureMemory = TextureMemory(budget);

    const std::string path = texturedBoxesFile("three_share", {picture, picture, picture});
    std::string out;
    SceneModel* model = keptSceneModels({path}, &out)[0];
    ASSERT_NE(model, nullptr);

    EXPECT_EQ(out, overBudget(picture, 4));
    EXPECT_EQ(model->textures.size(), 1u);
    const std::vector<Mesh*> meshes = model->meshes();
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_TRUE(meshes[0]->textured);
    EXPECT_NE(meshes[0]->texture, 0u);
    EXPECT_EQ(meshes[0]->uvs.size(), 72u);
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectUntextured(meshes[i]);
    }
    // A mesh turned away takes nothing.
    EXPECT_EQ(g_levelTextureMemory.left(), budget - kImage - kObject);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An image the budget cannot hold is never decoded; a second level with the
// same texture is not told again.
TEST_F(TextureBudget, ImagePastTheBudgetIsNotLoadedAndSaidOnceForAllLevels)
{
    const std::string picture = pictureFile();
    const std::size_t budget = std::size_t(1) << 20;
    ASSERT_GT(kImage, budget);
    g_levelTextureMemory = TextureMemory(budget);

    const std::string first = texturedBoxesFile("image_first", {picture, picture});
    const std::string second = texturedBoxesFile("image_second", {picture});
    std::string out;
    const std::vector<SceneModel*> models = keptSceneModels({first, second}, &out);
    ASSERT_NE(models[0], nullptr);
    ASSERT_NE(models[1], nullptr);

    EXPECT_EQ(out, overBudget(picture, 1));
    const std::size_t meshCounts[] = {2, 1};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(models[i]->textures.empty());
        const std::vector<Mesh*> meshes = models[i]->meshes();
        ASSERT_EQ(meshes.size(), meshCounts[i]);
        for (const Mesh* mesh : meshes) expectUntextured(mesh);
    }
    EXPECT_EQ(g_levelTextureMemory.left(), budget);
}

// A header that passes its check but no picture behind it: what its image
// would have taken comes back, so the next texture fits.
TEST_F(TextureBudget, ImageThatFailsToDecodeGivesItsBytesBack)
{
    const std::string broken = scratchDir() + "/no_pixels.png";
    const imagefix::Bytes header = imagefix::pngHeader(kSide, kSide);
    imagefix::writeFile(broken, header);
    // Refused by the header check, it would take nothing and give nothing back.
    const char* problem = checkImage(header.data(), header.size(), broken, kFallbackMaxTextureSize).problem;
    ASSERT_EQ(problem, nullptr) << problem;
    const std::string picture = pictureFile();
    const std::size_t budget = std::size_t(4) << 20;
    // Without the bytes back, the picture's texture object would not fit.
    ASSERT_GT(2 * kImage + kObject, budget);
    g_levelTextureMemory = TextureMemory(budget);

    const std::string path = texturedBoxesFile("broken_then_good", {broken, picture});
    std::string out;
    SceneModel* model = keptSceneModels({path}, &out)[0];
    ASSERT_NE(model, nullptr);

    EXPECT_EQ(out, "Could not load: " + broken + "\n");
    const std::vector<Mesh*> meshes = model->meshes();
    ASSERT_EQ(meshes.size(), 2u);
    expectUntextured(meshes[0]);
    EXPECT_TRUE(meshes[1]->textured);
    // All but DevIL's table of row pointers of the PNG, 8 bytes a row.
    EXPECT_EQ(g_levelTextureMemory.left(), budget - kImage - kObject - kSide * 8);
}

// The real budget with the largest picture the game takes: its decoded image
// and one texture object fit, a second object does not.
TEST_F(TextureBudget, LargestPictureOnFiveMeshesTexturesOnlyTheFirst)
{
    const std::size_t side = 4096;
    const std::size_t image = TextureMemory::imageBytes(side, side);
    const std::size_t object = TextureMemory::textureObjectBytes(side, side);
    ASSERT_LE(image + object, kLevelTextureBudget);
    ASSERT_GT(image + 2 * object, kLevelTextureBudget);
    g_levelTextureMemory = TextureMemory(kLevelTextureBudget);

    ilInit();
    const std::string picture = scratchDir() + "/large.png";
    ASSERT_TRUE(imagefix::saveWithDevil(picture, side, side, [](int, int y, int) { return (y / 64) * 37 & 255; },
                                        IL_LUMINANCE));
    const std::string path = texturedBoxesFile("large_on_five", std::vector<std::string>(5, picture));
    std::string out;
    SceneModel* model = keptSceneModels({path}, &out)[0];
    ASSERT_NE(model, nullptr);

    EXPECT_EQ(out, overBudget(picture, 300));
    ASSERT_EQ(model->textures.size(), 1u);
    EXPECT_EQ(model->textures[0]->width, 4096);
    const std::vector<Mesh*> meshes = model->meshes();
    ASSERT_EQ(meshes.size(), 5u);
    EXPECT_TRUE(meshes[0]->textured);
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        expectUntextured(meshes[i]);
    }
    // What was taken never passes the budget (left would wrap past it).
    ASSERT_LE(g_levelTextureMemory.left(), kLevelTextureBudget);
    EXPECT_EQ(kLevelTextureBudget - g_levelTextureMemory.left(), image + object);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
