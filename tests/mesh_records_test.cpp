// The picking-colour sequence and the Mesh record's starting state.
#include "scene/Mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// g_pickColor as it stands before any mesh is made (constant-initialised).
const std::array<float, 3> kColourAtStart = {g_pickColor[0], g_pickColor[1], g_pickColor[2]};

std::array<float, 3> colourOf(const Mesh& mesh)
{
    return {mesh.pickColor[0], mesh.pickColor[1], mesh.pickColor[2]};
}

TEST(PickColour, StartsAtOneZeroZero)
{
    EXPECT_EQ(kColourAtStart, (std::array<float, 3>{1, 0, 0}));
}

TEST(PickColour, CountsRedThenCarriesIntoGreenAndBlue)
{
    // As at program start: the k-th mesh gets (k mod 256, k div 256 mod 256, k div 65536).
    g_pickColor[0] = 1.0f;
    g_pickColor[1] = 0.0f;
    g_pickColor[2] = 0.0f;
    std::vector<std::unique_ptr<Mesh>> meshes;
    for (int k = 1; k <= 65536; ++k) meshes.push_back(std::make_unique<Mesh>());

    const struct {
        int k;
        std::array<float, 3> colour;
    } expected[] = {
        {1, {1, 0, 0}}, {255, {255, 0, 0}}, {256, {0, 1, 0}}, {257, {1, 1, 0}},
        {65535, {255, 255, 0}}, {65536, {0, 0, 1}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.k);
        EXPECT_EQ(colourOf(*meshes[e.k - 1]), e.colour);
    }
    // Black, the cleared picking frame, is never handed out.
    for (const auto& mesh : meshes) ASSERT_NE(colourOf(*mesh), (std::array<float, 3>{0, 0, 0}));
    // The next one continues the sequence.
    EXPECT_EQ(colourOf(Mesh()), (std::array<float, 3>{1, 0, 1}));
}

TEST(PickColour, BlueIsNeverWrapped)
{
    g_pickColor[0] = 255.0f;
    g_pickColor[1] = 255.0f;
    g_pickColor[2] = 255.0f;
    float colour[3];
    nextPickColor(colour);
    EXPECT_EQ(colour[2], 255.0f);
    EXPECT_EQ(g_pickColor[0], 0.0f);
    EXPECT_EQ(g_pickColor[1], 0.0f);
    EXPECT_EQ(g_pickColor[2], 256.0f);
}

TEST(MeshRecord, StartsEmptyWithIdentityMatrix)
{
    const Mesh mesh;
    EXPECT_EQ(mesh.modelMatrix, glm::mat4(1.0f));
    EXPECT_TRUE(mesh.positions.empty());
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_TRUE(mesh.normals.empty());
    EXPECT_TRUE(mesh.uvs.empty());
    EXPECT_TRUE(mesh.diffuse.empty());
    EXPECT_TRUE(mesh.ambient.empty());
    EXPECT_TRUE(mesh.specular.empty());
}

} // namespace
