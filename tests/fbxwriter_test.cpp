// The FBX ASCII writer's files read back through Assimp with their meshes,
// node transforms, materials, textures and animation channels.
#include "tests/ScratchFiles.h"
#include "tools/FbxAsciiWriter.h"

#include <assimp/cimport.h>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/texture.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const aiScene* importFile(const std::string& path)
{
    aiPropertyStore* props = aiCreatePropertyStore();
    aiSetImportPropertyInteger(props, AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, 0);
    const aiScene* s = aiImportFileExWithProperties(path.c_str(), aiProcess_Triangulate, nullptr, props);
    aiReleasePropertyStore(props);
    return s;
}

const aiNode* findNode(const aiNode* n, const char* name)
{
    if (std::string(n->mName.C_Str()) == name) return n;
    for (unsigned i = 0; i < n->mNumChildren; ++i)
        if (const aiNode* f = findNode(n->mChildren[i], name)) return f;
    return nullptr;
}

void collectMeshOrder(const aiNode* n, std::vector<std::string>& order)
{
    for (unsigned i = 0; i < n->mNumMeshes; ++i) order.push_back(n->mName.C_Str());
    for (unsigned i = 0; i < n->mNumChildren; ++i) collectMeshOrder(n->mChildren[i], order);
}

// Root -> Group (no mesh) -> {Box (Phong, textured), Pyramid (Lambert)}; Tail (mesh) after Group.
fbxw::Scene fixture()
{
    fbxw::Scene s;
    int box = s.addMesh(fbxw::makeBox("BoxGeo", {0, 0, 0}, {2, 1, 3}));
    fbxw::Mesh tri;
    tri.name = "PyramidGeo";
    tri.controlPoints = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    tri.polygons = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (int i = 0; i < 12; ++i) tri.normals.push_back({0, 1, 0});
    int pyr = s.addMesh(tri);
    int tail = s.addMesh(fbxw::makeBox("TailGeo", {-1, -1, -1}, {1, 1, 1}));

    int phong = s.addMaterial(fbxw::Material::phong("Shiny", {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6},
                                                    {0.7, 0.8, 0.9}, 32.0, "box_texture.png"));
    int lambert = s.addMaterial(fbxw::Material::lambert("Matte", {0.05, 0.05, 0.05}, {0.25, 0.5, 0.75}));

    int group = s.addNode("Group");
    s.nodes[group].translation = {10, 0, 0};
    int b = s.addNode("Box", group, box, phong);
    s.nodes[b].translation = {1, 2, 3};
    int p = s.addNode("Pyramid", group, pyr, lambert);
    s.nodes[p].rotation = {0, 90, 0};
    int t = s.addNode("Tail", -1, tail, lambert);

    s.addAnimStack("Other", 0.0, 1.0).track(t).translation = {{0.0, {0, 0, 0}}, {1.0, {0, 5, 0}}};
    fbxw::AnimStack& intro = s.addAnimStack("Intro", 0.0, 2.5);
    intro.track(b).translation = {{0.0, {1, 20, 3}}, {1.5, {1, 2, 3}}, {2.5, {1, 2, 3}}};
    intro.track(p).rotation = {{0.0, {0, 0, 0}}, {2.5, {0, 180, 0}}};
    s.activeStack = "Intro";
    return s;
}

class FbxWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ctest runs each test as its own process, side by side: one file each.
        path = ::testing::TempDir() + "fbxwriter_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string(getpid()) + ".fbx";
        std::string error;
        ASSERT_TRUE(fbxw::writeFbxAscii(fixture(), path, &error)) << error;
        scene = importFile(path);
        ASSERT_NE(scene, nullptr) << aiGetErrorString();
    }
    void TearDown() override
    {
        if (scene) aiReleaseImport(scene);
        std::remove(path.c_str());
    }
    std::string path;
    const aiScene* scene = nullptr;
};

TEST_F(FbxWriterTest, MeshesComeInNodePreOrderWithAllCorners)
{
    ASSERT_EQ(scene->mNumMeshes, 3u);
    std::vector<std::string> order;
    collectMeshOrder(scene->mRootNode, order);
    EXPECT_EQ(order, (std::vector<std::string>{"Box", "Pyramid", "Tail"}));

    const aiNode* box = findNode(scene->mRootNode, "Box");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->mNumMeshes, 1u);
    const aiMesh* m = scene->mMeshes[box->mMeshes[0]];
    // Six quads become twelve triangles over the 24 quad corners.
    EXPECT_EQ(m->mNumFaces, 12u);
    EXPECT_EQ(m->mNumVertices, 24u);
    ASSERT_TRUE(m->HasTextureCoords(0));
    ASSERT_TRUE(m->HasNormals());
    aiVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
    for (unsigned i = 0; i < m->mNumVertices; ++i) {
        const aiVector3D& v = m->mVertices[i];
        lo = aiVector3D(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
        hi = aiVector3D(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
        EXPECT_NEAR(m->mNormals[i].Length(), 1.0f, 1e-5f);
    }
    EXPECT_EQ(lo, aiVector3D(0, 0, 0));
    EXPECT_EQ(hi, aiVector3D(2, 1, 3));
    // Every triangle winds counter-clockwise about its normal.
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
        const aiFace& face = m->mFaces[f];
        ASSERT_EQ(face.mNumIndices, 3u);
        aiVector3D a = m->mVertices[face.mIndices[0]], b = m->mVertices[face.mIndices[1]],
                   c = m->mVertices[face.mIndices[2]];
        EXPECT_GT(((b - a) ^ (c - a)) * m->mNormals[face.mIndices[0]], 0.0f) << "face " << f;
    }

    const aiNode* pyr = findNode(scene->mRootNode, "Pyramid");
    ASSERT_NE(pyr, nullptr);
    const aiMesh* pm = scene->mMeshes[pyr->mMeshes[0]];
    EXPECT_EQ(pm->mNumVertices, 12u);
    EXPECT_FALSE(pm->HasTextureCoords(0));
}

TEST_F(FbxWriterTest, NodeTransformsComeThrough)
{
    const aiNode* group = findNode(scene->mRootNode, "Group");
    const aiNode* box = findNode(scene->mRootNode, "Box");
    const aiNode* pyr = findNode(scene->mRootNode, "Pyramid");
    ASSERT_TRUE(group && box && pyr);
    EXPECT_EQ(box->mParent, group);
    EXPECT_FLOAT_EQ(group->mTransformation.a4, 10.0f);
    EXPECT_FLOAT_EQ(box->mTransformation.a4, 1.0f);
    EXPECT_FLOAT_EQ(box->mTransformation.b4, 2.0f);
    EXPECT_FLOAT_EQ(box->mTransformation.c4, 3.0f);
    // 90 degrees about y takes +x to -z.
    aiVector3D x = pyr->mTransformation * aiVector3D(1, 0, 0);
    EXPECT_NEAR(x.x, 0.0f, 1e-5f);
    EXPECT_NEAR(x.y, 0.0f, 1e-5f);
    EXPECT_NEAR(x.z, -1.0f, 1e-5f);
}

TEST_F(FbxWriterTest, MaterialsKeepShadingColoursAndTexture)
{
    const aiNode* box = findNode(scene->mRootNode, "Box");
    const aiNode* pyr = findNode(scene->mRootNode, "Pyramid");
    ASSERT_TRUE(box && pyr);
    const aiMaterial* phong = scene->mMaterials[scene->mMeshes[box->mMeshes[0]]->mMaterialIndex];
    const aiMaterial* lambert = scene->mMaterials[scene->mMeshes[pyr->mMeshes[0]]->mMaterialIndex];

    int shading = 0;
    ASSERT_EQ(aiGetMaterialInteger(phong, AI_MATKEY_SHADING_MODEL, &shading), aiReturn_SUCCESS);
    EXPECT_EQ(shading, aiShadingMode_Phong);
    EXPECT_NE(aiGetMaterialInteger(lambert, AI_MATKEY_SHADING_MODEL, &shading), aiReturn_SUCCESS);

    struct ColourCase {
        const aiMaterial* mat;
        const char* key;
        unsigned type, index;
        aiColor4D want;
    };
    const ColourCase cases[] = {
        {phong, AI_MATKEY_COLOR_AMBIENT, {0.1f, 0.2f, 0.3f, 1}},
        {phong, AI_MATKEY_COLOR_DIFFUSE, {0.4f, 0.5f, 0.6f, 1}},
        {phong, AI_MATKEY_COLOR_SPECULAR, {0.7f, 0.8f, 0.9f, 1}},
        {lambert, AI_MATKEY_COLOR_AMBIENT, {0.05f, 0.05f, 0.05f, 1}},
        {lambert, AI_MATKEY_COLOR_DIFFUSE, {0.25f, 0.5f, 0.75f, 1}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.key);
        aiColor4D got;
        ASSERT_EQ(aiGetMaterialColor(c.mat, c.key, c.type, c.index, &got), aiReturn_SUCCESS);
        EXPECT_NEAR(got.r, c.want.r, 1e-6f);
        EXPECT_NEAR(got.g, c.want.g, 1e-6f);
        EXPECT_NEAR(got.b, c.want.b, 1e-6f);
    }

    aiString file;
    ASSERT_EQ(aiGetMaterialTexture(phong, aiTextureType_DIFFUSE, 0, &file), aiReturn_SUCCESS);
    EXPECT_STREQ(file.C_Str(), "box_texture.png");
    EXPECT_EQ(aiGetMaterialTextureCount(lambert, aiTextureType_DIFFUSE), 0u);
}

TEST_F(FbxWriterTest, AnimationKeysComeInSeconds)
{
    ASSERT_EQ(scene->mNumAnimations, 2u);
    const aiAnimation* intro = nullptr;
    for (unsigned i = 0; i < scene->mNumAnimations; ++i)
        if (std::string(scene->mAnimations[i]->mName.C_Str()) == "Intro") intro = scene->mAnimations[i];
    ASSERT_NE(intro, nullptr);
    EXPECT_DOUBLE_EQ(intro->mTicksPerSecond, 1.0);
    EXPECT_NEAR(intro->mDuration, 2.5, 1e-9);

    const aiNodeAnim* boxAnim = nullptr;
    const aiNodeAnim* pyrAnim = nullptr;
    for (unsigned i = 0; i < intro->mNumChannels; ++i) {
        std::string n = intro->mChannels[i]->mNodeName.C_Str();
        if (n == "Box") boxAnim = intro->mChannels[i];
        if (n == "Pyramid") pyrAnim = intro->mChannels[i];
    }
    ASSERT_NE(boxAnim, nullptr);
    ASSERT_NE(pyrAnim, nullptr);
    ASSERT_EQ(boxAnim->mNumPositionKeys, 3u);
    EXPECT_NEAR(boxAnim->mPositionKeys[0].mTime, 0.0, 1e-9);
    EXPECT_NEAR(boxAnim->mPositionKeys[1].mTime, 1.5, 1e-9);
    EXPECT_NEAR(boxAnim->mPositionKeys[2].mTime, 2.5, 1e-9);
    EXPECT_EQ(boxAnim->mPositionKeys[0].mValue, aiVector3D(1, 20, 3));
    EXPECT_EQ(boxAnim->mPositionKeys[1].mValue, aiVector3D(1, 2, 3));

    ASSERT_GE(pyrAnim->mNumRotationKeys, 2u);
    const aiQuaternion& last = pyrAnim->mRotationKeys[pyrAnim->mNumRotationKeys - 1].mValue;
    aiVector3D x = last.Rotate(aiVector3D(1, 0, 0));  // 180 about y: +x to -x
    EXPECT_NEAR(x.x, -1.0f, 1e-5f);
    EXPECT_NEAR(x.z, 0.0f, 1e-5f);
}

TEST_F(FbxWriterTest, FileNamesTheActiveStackAndItsTake)
{
    const std::string text = readText(path);
    EXPECT_NE(text.find("P: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"Intro\""), std::string::npos);
    EXPECT_NE(text.find("Current: \"Intro\""), std::string::npos);
    EXPECT_NE(text.find("LocalTime: 0,115465395000"), std::string::npos);
    EXPECT_EQ(text.rfind("; FBX 7.4.0 project file", 0), 0u);
}

// Two materials name one file and only the second carries its bytes: the
// file still gets its one video object, with those bytes.
TEST(FbxWriterTextures, FileEmbeddedOnlyByALaterMaterialIsWritten)
{
    const std::vector<unsigned char> bytes = {'B', 'M', 1, 2, 3, 4};
    fbxw::Scene s;
    fbxw::Material plain = fbxw::Material::lambert("Plain", {0, 0, 0}, {1, 1, 1}, "shared.bmp");
    fbxw::Material packed = plain;
    packed.name = "Packed";
    packed.embeddedTexture = bytes;
    s.addNode("A", -1, s.addMesh(fbxw::makeTriangle("AGeo")), s.addMaterial(plain));
    s.addNode("B", -1, s.addMesh(fbxw::makeTriangle("BGeo")), s.addMaterial(packed));
    const std::string path = ::testing::TempDir() + "fbxwriter_shared_" + std::to_string(getpid()) + ".fbx";
    std::string error;
    ASSERT_TRUE(fbxw::writeFbxAscii(s, path, &error)) << error;
    const aiScene* read = importFile(path);
    std::remove(path.c_str());
    ASSERT_NE(read, nullptr) << aiGetErrorString();
    ASSERT_EQ(read->mNumTextures, 1u);
    const aiTexture* texture = read->mTextures[0];
    EXPECT_EQ(texture->mHeight, 0u);  // the file's bytes as they are
    ASSERT_EQ(texture->mWidth, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const unsigned char*>(texture->pcData)));
    aiReleaseImport(read);
}

TEST(FbxWriterValidation, InconsistentScenesAreRefused)
{
    struct Case {
        const char* what;
        void (*spoil)(fbxw::Scene&);
    };
    const Case cases[] = {
        {"normal count", [](fbxw::Scene& s) { s.meshes[0].normals.pop_back(); }},
        {"uv count", [](fbxw::Scene& s) { s.meshes[0].uvs.pop_back(); }},
        {"index range", [](fbxw::Scene& s) { s.meshes[0].polygons[0][0] = 999; }},
        {"two-corner polygon", [](fbxw::Scene& s) { s.meshes[0].polygons[0].resize(2); }},
        {"bad parent", [](fbxw::Scene& s) { s.nodes[1].parent = 42; }},
        {"parent cycle", [](fbxw::Scene& s) { s.nodes[0].parent = 1; }},
        {"mesh without material", [](fbxw::Scene& s) { s.nodes[1].materials.clear(); }},
        {"bad material", [](fbxw::Scene& s) { s.nodes[1].materials[0] = 7; }},
        {"quote in name", [](fbxw::Scene& s) { s.nodes[1].name = "a\"b"; }},
        {"unsorted keys", [](fbxw::Scene& s) { s.stacks[1].tracks[0].translation[1].time = 9.0; }},
        {"stop before start", [](fbxw::Scene& s) { s.stacks[0].stop = -1.0; }},
    };
    std::string error;
    ASSERT_TRUE(fbxw::validateScene(fixture(), &error)) << error;
    const std::string path =
        ::testing::TempDir() + "fbxwriter_refused_" + std::to_string(getpid()) + ".fbx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fbxw::Scene s = fixture();
        c.spoil(s);
        error.clear();
        std::remove(path.c_str());
        EXPECT_FALSE(fbxw::writeFbxAscii(s, path, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(std::ifstream(path).good()) << "nothing is written for a refused scene";
    }
}

TEST(FbxWriterValidation, UnwritablePathIsReported)
{
    std::string error;
    EXPECT_FALSE(fbxw::writeFbxAscii(fixture(), "/nonexistent-dir/x.fbx", &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.fbx"), std::string::npos);
}

}  // namespace
