// The FBX ASCII writer's files read back through ufbx itself (not the
// game's kit layer over it) with their meshes, node transforms, materials,
// textures and animation channels.
#include "tests/ScratchFiles.h"
#include "tests/UfbxFile.h"
#include "tools/FbxAsciiWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Read = UfbxFile;

// Walks the tree depth first, recording a node before its children, so Group's children Box and
// Pyramid come ahead of Tail, which sits after Group under the root. It records the names of nodes
// that carry a mesh, not the names of the meshes.
void collectMeshOrder(const ufbx_node* n, std::vector<std::string>& order)
{
    if (n->mesh) order.push_back(str(n->name));
    for (const ufbx_node* child : n->children) collectMeshOrder(child, order);
}

ufbx_vec3 sub(ufbx_vec3 a, ufbx_vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Right-handed cross product: for a triangle a, b, c, the dot of cross(b - a, c - a) with the
// normal is positive when the corners wind counter-clockwise seen from the normal's side.
ufbx_vec3 cross(ufbx_vec3 a, ufbx_vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(ufbx_vec3 a, ufbx_vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The keys of one component of an animated property in a stack's first layer.
const ufbx_anim_curve* curve(const ufbx_anim_stack* stack, const ufbx_node* node, const char* property, int component)
{
    // A stack with no layers gives null, so callers fail on their ASSERT_NE rather than reading
    // data[0] of an empty list.
    if (stack->layers.count == 0) return nullptr;
    const ufbx_anim_prop* p = ufbx_find_anim_prop(stack->layers.data[0], &node->element, property);
    // Null also when the first layer does not animate this property; component 0, 1 and 2 pick the
    // x, y and z curves.
    return p && p->anim_value ? p->anim_value->curves[component] : nullptr;
}

// Root -> Group (no mesh) -> {Box (Phong, textured), Pyramid (Lambert)}; Tail (mesh) after Group.
fbxw::Scene fixture()
{
    fbxw::Scene s;
    // The mesh test below expects this box's corners to span (0,0,0) to (2,1,3).
    int box = s.addMesh(fbxw::makeBox("BoxGeo", {0, 0, 0}, {2, 1, 3}));
    fbxw::Mesh tri;
    tri.name = "PyramidGeo";
    tri.controlPoints = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    // Four triangles over four points give 12 polygon corners, hence the 12 normals below, one per
    // corner; the "normal count" validation case removes one.
    tri.polygons = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (int i = 0; i < 12; ++i) tri.normals.push_back({0, 1, 0});
    int pyr = s.addMesh(tri);
    int tail = s.addMesh(fbxw::makeBox("TailGeo", {-1, -1, -1}, {1, 1, 1}));

    int phong = s.addMaterial(fbxw::Material::phong("Shiny", {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6},
                                                    {0.7, 0.8, 0.9}, 32.0, "box_texture.png"));
    int lambert = s.addMaterial(fbxw::Material::lambert("Matte", {0.05, 0.05, 0.05}, {0.25, 0.5, 0.75}));

    // Group carries no mesh, so it is absent from the mesh order; its x translation of 10 shows up
    // as node_to_parent.m03.
    int group = s.addNode("Group");
    s.nodes[group].translation = {10, 0, 0};
    int b = s.addNode("Box", group, box, phong);
    s.nodes[b].translation = {1, 2, 3};
    int p = s.addNode("Pyramid", group, pyr, lambert);
    s.nodes[p].rotation = {0, 90, 0};
    // Parent -1 puts Tail beside Group rather than inside it, and being added last it comes last
    // in pre-order.
    int t = s.addNode("Tail", -1, tail, lambert);

    // "Other" is added first, so it is stacks[0] and "Intro" is stacks[1]; the validation cases
    // spoil each by that index.
    s.addAnimStack("Other", 0.0, 1.0).track(t).translation = {{0.0, {0, 0, 0}}, {1.0, {0, 5, 0}}};
    fbxw::AnimStack& intro = s.addAnimStack("Intro", 0.0, 2.5);
    // Box keeps x = 1 and z = 3 while y falls from 20 to 2 by 1.5 s and holds to 2.5 s.
    intro.track(b).translation = {{0.0, {1, 20, 3}}, {1.5, {1, 2, 3}}, {2.5, {1, 2, 3}}};
    intro.track(p).rotation = {{0.0, {0, 0, 0}}, {2.5, {0, 180, 0}}};
    // The text test looks for this name as the active stack and the current take.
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
        // A fresh fixture is written for every test, so no test sees another's changes; an ASSERT
        // failing here stops the test before its body runs.
        ASSERT_TRUE(fbxw::writeFbxAscii(fixture(), path, &error)) << error;
        read = std::make_unique<Read>(path);
        // scene is a raw pointer copied from the Read held in read, so it is only used while read
        // is alive.
        scene = read->scene;
        ASSERT_NE(scene, nullptr) << read->error;
    }
    // Each test's file is removed after it, pass or fail.
    void TearDown() override { std::remove(path.c_str()); }
    std::string path;
    std::unique_ptr<Read> read;
    const ufbx_scene* scene = nullptr;
};

TEST_F(FbxWriterTest, MeshesComeInNodePreOrderWithAllCorners)
{
    ASSERT_EQ(scene->meshes.count, 3u);
    std::vector<std::string> order;
    collectMeshOrder(scene->root_node, order);
    EXPECT_EQ(order, (std::vector<std::string>{"Box", "Pyramid", "Tail"}));

    const ufbx_node* box = ufbx_find_node(scene, "Box");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->mesh, nullptr);
    const ufbx_mesh* m = box->mesh;
    // Six quads, kept as written, over 24 corners: twelve triangles.
    EXPECT_EQ(m->num_faces, 6u);
    EXPECT_EQ(m->num_indices, 24u);
    EXPECT_EQ(m->num_triangles, 12u);
    ASSERT_TRUE(m->vertex_uv.exists);
    ASSERT_TRUE(m->vertex_normal.exists);
    // Bounds start at far-off sentinels so the first corner sets both lo and hi.
    ufbx_vec3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (size_t i = 0; i < m->num_indices; ++i) {
        const ufbx_vec3 v = ufbx_get_vertex_vec3(&m->vertex_position, i);
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        const ufbx_vec3 n = ufbx_get_vertex_vec3(&m->vertex_normal, i);
        // Every corner's normal must have unit length.
        EXPECT_NEAR(std::sqrt(dot(n, n)), 1.0, 1e-5);
    }
    // Exact comparison: the box's corners lie on small whole numbers.
    EXPECT_EQ(std::vector<double>({lo.x, lo.y, lo.z}), std::vector<double>({0, 0, 0}));
    EXPECT_EQ(std::vector<double>({hi.x, hi.y, hi.z}), std::vector<double>({2, 1, 3}));
    // Every triangle of each face's fan (as the game cuts a polygon) winds
    // counter-clockwise about the normal.
    for (size_t f = 0; f < m->num_faces; ++f) {
        const ufbx_face face = m->faces.data[f];
        ASSERT_EQ(face.num_indices, 4u) << "face " << f;
        const ufbx_vec3 a = ufbx_get_vertex_vec3(&m->vertex_position, face.index_begin);
        const ufbx_vec3 n = ufbx_get_vertex_vec3(&m->vertex_normal, face.index_begin);
        // The fan from corner 0: for a quad, k = 1 and 2 give triangles (0,1,2) and (0,2,3).
        for (uint32_t k = 1; k + 1 < face.num_indices; ++k) {
            const ufbx_vec3 b = ufbx_get_vertex_vec3(&m->vertex_position, face.index_begin + k);
            const ufbx_vec3 c = ufbx_get_vertex_vec3(&m->vertex_position, face.index_begin + k + 1);
            // A positive dot with the first corner's normal means the triangle winds
            // counter-clockwise about it.
            EXPECT_GT(dot(cross(sub(b, a), sub(c, a)), n), 0.0) << "face " << f << ", triangle " << k;
        }
    }

    const ufbx_node* pyr = ufbx_find_node(scene, "Pyramid");
    ASSERT_NE(pyr, nullptr);
    ASSERT_NE(pyr->mesh, nullptr);
    EXPECT_EQ(pyr->mesh->num_faces, 4u);
    // Four triangles, 12 corners; the fixture gives the pyramid no UVs, so none may appear.
    EXPECT_EQ(pyr->mesh->num_indices, 12u);
    EXPECT_FALSE(pyr->mesh->vertex_uv.exists);
}

TEST_F(FbxWriterTest, NodeTransformsComeThrough)
{
    const ufbx_node* group = ufbx_find_node(scene, "Group");
    const ufbx_node* box = ufbx_find_node(scene, "Box");
    const ufbx_node* pyr = ufbx_find_node(scene, "Pyramid");
    ASSERT_TRUE(group && box && pyr);
    EXPECT_EQ(box->parent, group);
    EXPECT_EQ(group->parent, scene->root_node);
    // m03, m13 and m23 are the translation column of node_to_parent.
    EXPECT_DOUBLE_EQ(group->node_to_parent.m03, 10.0);
    EXPECT_DOUBLE_EQ(box->node_to_parent.m03, 1.0);
    EXPECT_DOUBLE_EQ(box->node_to_parent.m13, 2.0);
    EXPECT_DOUBLE_EQ(box->node_to_parent.m23, 3.0);
    // 90 degrees about y takes +x to -z.
    const ufbx_vec3 x = ufbx_transform_direction(&pyr->node_to_parent, {1, 0, 0});
    EXPECT_NEAR(x.x, 0.0, 1e-5);
    EXPECT_NEAR(x.y, 0.0, 1e-5);
    EXPECT_NEAR(x.z, -1.0, 1e-5);
}

TEST_F(FbxWriterTest, MaterialsKeepShadingColoursAndTexture)
{
    const ufbx_node* box = ufbx_find_node(scene, "Box");
    const ufbx_node* pyr = ufbx_find_node(scene, "Pyramid");
    ASSERT_TRUE(box && pyr);
    ASSERT_EQ(box->materials.count, 1u);
    ASSERT_EQ(pyr->materials.count, 1u);
    const ufbx_material* phong = box->materials.data[0];
    const ufbx_material* lambert = pyr->materials.data[0];
    EXPECT_EQ(str(phong->name), "Shiny");
    EXPECT_EQ(str(lambert->name), "Matte");
    EXPECT_EQ(phong->shader_type, UFBX_SHADER_FBX_PHONG);
    EXPECT_EQ(lambert->shader_type, UFBX_SHADER_FBX_LAMBERT);

    // map is a reference, so each case reads the material's own map in place.
    struct ColourCase {
        const char* what;
        const ufbx_material_map& map;
        ufbx_vec3 want;
    };
    const ColourCase cases[] = {
        {"phong ambient", phong->fbx.ambient_color, {0.1, 0.2, 0.3}},
        {"phong diffuse", phong->fbx.diffuse_color, {0.4, 0.5, 0.6}},
        {"phong specular", phong->fbx.specular_color, {0.7, 0.8, 0.9}},
        {"lambert ambient", lambert->fbx.ambient_color, {0.05, 0.05, 0.05}},
        {"lambert diffuse", lambert->fbx.diffuse_color, {0.25, 0.5, 0.75}},
    };
    for (const ColourCase& c : cases) {
        // Labels any failure in this iteration with the case's name.
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.map.has_value);
        EXPECT_NEAR(c.map.value_vec3.x, c.want.x, 1e-6);
        EXPECT_NEAR(c.map.value_vec3.y, c.want.y, 1e-6);
        EXPECT_NEAR(c.map.value_vec3.z, c.want.z, 1e-6);
    }
    // 32.0 is the shininess passed to Material::phong.
    EXPECT_NEAR(phong->fbx.specular_exponent.value_real, 32.0, 1e-9);

    const ufbx_texture* texture = phong->fbx.diffuse_color.texture;
    ASSERT_NE(texture, nullptr);
    // The name given to Material::phong comes back as both the absolute and the relative file
    // name.
    EXPECT_EQ(str(texture->absolute_filename), "box_texture.png");
    EXPECT_EQ(str(texture->relative_filename), "box_texture.png");
    // The lambert material was made without a texture, so it must have none at all.
    EXPECT_EQ(lambert->fbx.diffuse_color.texture, nullptr);
    EXPECT_EQ(lambert->textures.count, 0u);
}

TEST_F(FbxWriterTest, AnimationKeysComeInSeconds)
{
    ASSERT_EQ(scene->anim_stacks.count, 2u);
    const ufbx_anim_stack* intro = nullptr;
    // Picked by name, since the order of the two stacks in the file is not checked.
    for (const ufbx_anim_stack* stack : scene->anim_stacks)
        if (str(stack->name) == "Intro") intro = stack;
    ASSERT_NE(intro, nullptr);
    EXPECT_NEAR(intro->time_begin, 0.0, 1e-9);
    EXPECT_NEAR(intro->time_end, 2.5, 1e-9);

    const ufbx_node* box = ufbx_find_node(scene, "Box");
    const ufbx_node* pyr = ufbx_find_node(scene, "Pyramid");
    ASSERT_TRUE(box && pyr);
    // Box: (1,20,3) at 0 s, (1,2,3) at 1.5 s and 2.5 s, on each axis.
    const double times[] = {0.0, 1.5, 2.5};
    // One row per axis, one column per key: x stays 1, y goes 20, 2, 2, and z stays 3.
    const double values[3][3] = {{1, 1, 1}, {20, 2, 2}, {3, 3, 3}};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE("axis " + std::to_string(axis));
        const ufbx_anim_curve* c = curve(intro, box, "Lcl Translation", axis);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->keyframes.count, 3u);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(c->keyframes.data[k].time, times[k], 1e-9) << "key " << k;
            // Exact equality: the keyed values are whole numbers.
            EXPECT_EQ(c->keyframes.data[k].value, values[axis][k]) << "key " << k;
        }
    }

    const ufbx_anim_curve* turn = curve(intro, pyr, "Lcl Rotation", 1);
    ASSERT_NE(turn, nullptr);
    // Only a lower bound on the key count; the test relies on just the last key's time and the
    // evaluated pose.
    ASSERT_GE(turn->keyframes.count, 2u);
    EXPECT_NEAR(turn->keyframes.data[turn->keyframes.count - 1].time, 2.5, 1e-9);
    // At 2.5 s the y rotation key of 180 degrees should be reached.
    const ufbx_transform last = ufbx_evaluate_transform(intro->anim, pyr, 2.5);
    const ufbx_vec3 x = ufbx_quat_rotate_vec3(last.rotation, {1, 0, 0});  // 180 about y: +x to -x
    EXPECT_NEAR(x.x, -1.0, 1e-5);
    EXPECT_NEAR(x.z, 0.0, 1e-5);
}

TEST_F(FbxWriterTest, FileNamesTheActiveStackAndItsTake)
{
    const std::string text = readText(path);
    EXPECT_NE(text.find("P: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"Intro\""), std::string::npos);
    EXPECT_NE(text.find("Current: \"Intro\""), std::string::npos);
    // FBX counts time in ticks of 1/46186158000 s, so the 2.5 s stop is 2.5 × 46186158000 =
    // 115465395000.
    EXPECT_NE(text.find("LocalTime: 0,115465395000"), std::string::npos);
    // rfind from position 0 only matches at the start, so this checks the file opens with the
    // header line.
    EXPECT_EQ(text.rfind("; FBX 7.4.0 project file", 0), 0u);
}

// Two materials name one file and only the second carries its bytes: the
// file still gets its one video object, with those bytes.
TEST(FbxWriterTextures, FileEmbeddedOnlyByALaterMaterialIsWritten)
{
    const std::vector<unsigned char> bytes = {'B', 'M', 1, 2, 3, 4};
    fbxw::Scene s;
    fbxw::Material plain = fbxw::Material::lambert("Plain", {0, 0, 0}, {1, 1, 1}, "shared.bmp");
    // packed copies plain, so both name "shared.bmp"; only packed gets the bytes.
    fbxw::Material packed = plain;
    packed.name = "Packed";
    packed.embeddedTexture = bytes;
    s.addNode("A", -1, s.addMesh(fbxw::makeTriangle("AGeo")), s.addMaterial(plain));
    s.addNode("B", -1, s.addMesh(fbxw::makeTriangle("BGeo")), s.addMaterial(packed));
    const std::string path = ::testing::TempDir() + "fbxwriter_shared_" + std::to_string(getpid()) + ".fbx";
    std::string error;
    ASSERT_TRUE(fbxw::writeFbxAscii(s, path, &error)) << error;
    const Read read(path);
    // Removed before the checks, so a failing ASSERT below leaves no file behind.
    std::remove(path.c_str());
    ASSERT_NE(read.scene, nullptr) << read.error;
    // One video for the shared file name, not one per material.
    ASSERT_EQ(read.scene->videos.count, 1u);
    const ufbx_blob& content = read.scene->videos.data[0]->content;
    ASSERT_EQ(content.size, bytes.size());
    // The size is checked first, so comparing bytes.size() bytes from content.data stays within
    // the blob.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), static_cast<const unsigned char*>(content.data)));
}

TEST(FbxWriterValidation, InconsistentScenesAreRefused)
{
    struct Case {
        const char* what;
        // Each spoil is a captureless lambda, which converts to this function pointer.
        void (*spoil)(fbxw::Scene&);
    };
    // In the fixture, meshes[0] is the box, nodes[0] is Group and nodes[1] is Box; setting Group's
    // parent to its own child Box forms the cycle, and material 7 is past the two that exist.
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
    // The unspoiled fixture must pass, so each refusal below comes from its spoil alone.
    ASSERT_TRUE(fbxw::validateScene(fixture(), &error)) << error;
    const std::string path =
        ::testing::TempDir() + "fbxwriter_refused_" + std::to_string(getpid()) + ".fbx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fbxw::Scene s = fixture();
        c.spoil(s);
        error.clear();
        // Clears any earlier file so the check that nothing was written reflects this case only.
        std::remove(path.c_str());
        EXPECT_FALSE(fbxw::writeFbxAscii(s, path, &error));
        EXPECT_FALSE(error.empty());
        // A refused scene must leave no file, not even a partial one.
        EXPECT_FALSE(std::ifstream(path).good()) << "nothing is written for a refused scene";
    }
}

TEST(FbxWriterValidation, UnwritablePathIsReported)
{
    std::string error;
    // The directory does not exist, and the error must name the path that failed.
    EXPECT_FALSE(fbxw::writeFbxAscii(fixture(), "/nonexistent-dir/x.fbx", &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.fbx"), std::string::npos);
}

}  // namespace
