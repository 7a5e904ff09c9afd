// The FBX writers' two forms of one record tree: a scene written as ASCII and
// in each binary form (7.4 and 7.5 record headers, raw and packed arrays)
// reads back through ufbx with the same values, and the new scene parts
// (layers, key attributes, a thumbnail) are checked before writing.
#include "tools/FbxAsciiWriter.h"
#include "tools/FbxBinaryWriter.h"

#include "tests/UfbxFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One writer setting per entry: `name` labels traces and scratch files, `ascii` selects the text
// writer, and `options` (version, then packed flag, as also used in `{version, packed == 1}`
// below) reaches only the binary writer.
struct Form {
    const char* name;
    bool ascii;
    fbxw::BinaryOptions options;
};

// ASCII stays first. EveryFormReadsBackTheSameScene takes its reference TCB tangents from the
// first form read, and compares every later form against them. The four binary entries cover the
// 7.4 and 7.5 headers, each with raw and with packed arrays.
const Form kForms[] = {
    {"ascii", true, {}},
    {"binary74", false, {7400, false}},
    {"binary74packed", false, {7400, true}},
    {"binary75", false, {7500, false}},
    {"binary75packed", false, {7500, true}},
};

std::string scratchPath(const std::string& name)
{
    // The process id keeps parallel runs of the test binary apart. Within one process the same
    // name always gives the same path, so each test removes its file after use.
    return ::testing::TempDir() + "fbxrecords_" + name + "_" + std::to_string(getpid()) + ".fbx";
}

bool writeForm(const fbxw::Scene& scene, const Form& form, const std::string& path, std::string* error)
{
    return form.ascii ? fbxw::writeFbxAscii(scene, path, error)
                      : fbxw::writeFbxBinary(scene, path, form.options, error);
}

// A box with two materials, UVs and an embedded texture; a node that takes
// its scaling from the model template; a stack whose base layer holds keys
// of every kind (linear, constant-next, TCB) and a second, weighted layer;
// an RGBA thumbnail.
fbxw::Scene everyPart()
{
    fbxw::Scene s;
    // Only nodes that leave "Lcl Scaling" out pick up this template value of 2. "Sparse" is that
    // case, checked after the read-back.
    s.modelTemplate = {{"Lcl Scaling", "Lcl Scaling", "", "A", {2, 2, 2}}};
    fbxw::Mesh box = fbxw::makeBox("BoxGeo", {-1, 0, -0.5}, {1, 2, 0.5});
    // The six faces alternate between the node's two materials, so ufbx must report face f with
    // material f % 2.
    box.polygonMaterials = {0, 1, 0, 1, 0, 1};
    fbxw::Material painted = fbxw::Material::lambert("Painted", {0, 0, 0}, {1, 1, 1}, "C:\\Art\\paint.bmp");
    // These bytes include a zero and values up to 255. Every form must hand them back unchanged as
    // the video's content.
    painted.embeddedTexture = {'B', 'M', 0, 1, 2, 254, 255};
    // "Painted" becomes the node's material 0. "Shiny", appended next, is material 1, matching the
    // indices in `polygonMaterials`.
    const int boxNode = s.addNode("Box", -1, s.addMesh(box), s.addMaterial(painted));
    s.nodes[boxNode].materials.push_back(s.addMaterial(fbxw::Material::phong("Shiny", {0, 0, 0}, {1, 0, 0}, {1, 1, 1})));
    // The read-back compares these doubles with EXPECT_EQ. 1e-3 has no exact binary value, so the
    // ASCII form must print enough digits to give back the very same double.
    s.nodes[boxNode].translation = {1.5, -2.25, 1e-3};
    const int sparse = s.addNode("Sparse", boxNode);
    // Writes only the translation, leaving scaling and the rest to the model template.
    s.nodes[sparse].onlyTranslation = true;

    fbxw::AnimStack& take = s.addAnimStack("Take", 0.0, 3.0);
    fbxw::NodeTrack& base = take.track(boxNode);
    // Key values are checked after a cast to float, so 0.1 only has to match as a float.
    base.translation = {{0.0, {0, 1, 0}}, {1.0, {4, 1, 0}}, {2.0, {-3, 1, 0}}, {3.0, {0.1, 1, 0}}};
    // One attribute per translation key. Dropping one is among the refused cases. ufbx reports
    // these as linear, constant-next, cubic (the TCB key) and linear.
    base.keyAttrs = {fbxw::KeyAttr{}, fbxw::KeyAttr::constant(true), fbxw::KeyAttr::tcb(0.25f, -0.5f, 0.75f),
                     fbxw::KeyAttr{}};
    fbxw::AnimLayer& layer = take.addLayer("Blend");
    // Read back as blended and not additive. Blend mode 3 and weight 100.5 are both refused in
    // LayersKeyAttributesAndThumbnailsAreChecked.
    layer.blendMode = 2;
    layer.weight = 25.0;
    layer.track(boxNode).rotation = {{0.0, {0, 0, 0}}, {3.0, {0, 90, 0}}};

    s.thumbnail.format = 1;
    s.thumbnail.size = 64;
    // 64 × 64 RGBA pixels give 16384 bytes. The pattern repeats every 251 bytes, which is what
    // lets the packed arrays shrink.
    for (int i = 0; i < 64 * 64 * 4; ++i) s.thumbnail.image.push_back(static_cast<unsigned char>(i % 251));
    return s;
}

// A form's file read by ufbx; a file it refuses fails the test.
struct Loaded : UfbxFile {
    explicit Loaded(const std::string& path) : UfbxFile(path)
    {
        // ADD_FAILURE is not fatal, so callers still assert on `scene` before using it.
        if (!scene) ADD_FAILURE() << path << ": " << error;
    }
};

TEST(FbxRecords, EveryFormReadsBackTheSameScene)
{
    const fbxw::Scene scene = everyPart();
    // Stays empty while the first form is checked, then holds that form's keys for the rest.
    std::vector<ufbx_keyframe> firstKeys;  // as the ASCII form gives them
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const std::string path = scratchPath(form.name);
        std::string error;
        ASSERT_TRUE(writeForm(scene, form, path, &error)) << error;
        Loaded loaded(path);
        // Removed before any ASSERT can return early, so a failing form leaves no file behind.
        std::remove(path.c_str());
        const ufbx_scene* s = loaded.scene;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->metadata.ascii, form.ascii);
        // ufbx reports ASCII files as 7400. Binary files report the version given in the options.
        EXPECT_EQ(s->metadata.version, form.ascii ? 7400u : static_cast<unsigned>(form.options.version));

        ufbx_node* box = ufbx_find_node(s, "Box");
        ufbx_node* sparse = ufbx_find_node(s, "Sparse");
        ASSERT_TRUE(box && sparse && box->mesh);
        EXPECT_EQ(sparse->parent, box);
        const ufbx_vec3 t = ufbx_find_vec3(&box->props, "Lcl Translation", ufbx_vec3{});
        EXPECT_EQ(t.x, 1.5);
        EXPECT_EQ(t.y, -2.25);
        EXPECT_EQ(t.z, 1e-3);
        // The y component is 2 only if the template's scaling was applied to "Sparse".
        EXPECT_EQ(ufbx_find_vec3(&sparse->props, "Lcl Scaling", ufbx_vec3{}).y, 2.0);

        const fbxw::Mesh& written = scene.meshes[0];
        const ufbx_mesh* mesh = box->mesh;
        ASSERT_EQ(mesh->vertices.count, written.controlPoints.size());
        for (size_t i = 0; i < mesh->vertices.count; ++i) {
            EXPECT_EQ(mesh->vertices.data[i].x, written.controlPoints[i].x);
            EXPECT_EQ(mesh->vertices.data[i].y, written.controlPoints[i].y);
            EXPECT_EQ(mesh->vertices.data[i].z, written.controlPoints[i].z);
        }
        ASSERT_EQ(mesh->face_material.count, 6u);
        for (size_t f = 0; f < 6; ++f) EXPECT_EQ(mesh->face_material.data[f], static_cast<uint32_t>(f % 2));
        EXPECT_EQ(mesh->vertex_uv.values.count, 24u);

        // Only "Painted" embeds a texture, so exactly one video must come back.
        ASSERT_EQ(s->videos.count, 1u);
        const ufbx_blob& content = s->videos.data[0]->content;
        EXPECT_EQ(std::vector<unsigned char>(static_cast<const unsigned char*>(content.data),
                                             static_cast<const unsigned char*>(content.data) + content.size),
                  scene.materials[0].embeddedTexture);

        const ufbx_thumbnail& thumb = s->metadata.thumbnail;
        // Format 1 as written comes back as RGBA 32, and size 64 gives both width and height.
        EXPECT_EQ(thumb.format, UFBX_THUMBNAIL_FORMAT_RGBA_32);
        EXPECT_EQ(thumb.width, 64u);
        EXPECT_EQ(thumb.height, 64u);
        EXPECT_EQ(std::vector<unsigned char>(static_cast<const unsigned char*>(thumb.data.data),
                                             static_cast<const unsigned char*>(thumb.data.data) + thumb.data.size),
                  scene.thumbnail.image);

        ASSERT_EQ(s->anim_stacks.count, 1u);
        const ufbx_anim_stack* stack = s->anim_stacks.data[0];
        EXPECT_EQ(stack->time_begin, 0.0);
        EXPECT_EQ(stack->time_end, 3.0);
        ASSERT_EQ(stack->layers.count, 2u);
        const ufbx_anim_layer* blend = stack->layers.data[1];
        EXPECT_STREQ(blend->name.data, "Blend");
        // The weight of 25 is a percentage in the file, so ufbx reports it as 0.25.
        EXPECT_FLOAT_EQ(blend->weight, 0.25f);
        EXPECT_TRUE(blend->blended);
        EXPECT_FALSE(blend->additive);
        EXPECT_NE(ufbx_find_anim_prop(blend, &box->element, "Lcl Rotation"), nullptr);

        const ufbx_anim_prop* moves = ufbx_find_anim_prop(stack->layers.data[0], &box->element, "Lcl Translation");
        ASSERT_NE(moves, nullptr);
        // Curve 0 of the translation is its x component, whose keys the loop checks.
        const ufbx_anim_curve* x = moves->anim_value->curves[0];
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->keyframes.count, 4u);
        const ufbx_interpolation kinds[] = {UFBX_INTERPOLATION_LINEAR, UFBX_INTERPOLATION_CONSTANT_NEXT,
                                            UFBX_INTERPOLATION_CUBIC, UFBX_INTERPOLATION_LINEAR};
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const ufbx_keyframe& key = x->keyframes.data[k];
            // Key times are in seconds, compared exactly with the times the scene was built with.
            EXPECT_EQ(key.time, scene.stacks[0].tracks[0].translation[k].time);
            EXPECT_EQ(key.value, static_cast<float>(scene.stacks[0].tracks[0].translation[k].value.x));
            EXPECT_EQ(key.interpolation, kinds[k]);
            // The TCB key's tangents come from its tension, continuity and
            // bias, which the ASCII form keeps as the floats' bit patterns.
            if (!firstKeys.empty()) {
                EXPECT_EQ(key.left.dy, firstKeys[k].left.dy);
                EXPECT_EQ(key.right.dy, firstKeys[k].right.dy);
            }
        }
        // Only the first (ASCII) form fills this, with all four keys.
        if (firstKeys.empty()) firstKeys.assign(x->keyframes.data, x->keyframes.data + 4);
    }
}

TEST(FbxRecords, PackedArraysMakeSmallerFiles)
{
    // The thumbnail's 16384 bytes repeat every 251 and pack to a small part
    // of that: a packing option that is not followed shows as a file no
    // smaller than the raw one.
    const fbxw::Scene scene = everyPart();
    for (int version : {7400, 7500}) {
        SCOPED_TRACE(version);
        // Index 0 holds the raw file's size, index 1 the packed file's.
        long sizes[2] = {0, 0};
        for (int packed = 0; packed < 2; ++packed) {
            const std::string path = scratchPath("size");
            std::string error;
            ASSERT_TRUE(fbxw::writeFbxBinary(scene, path, {version, packed == 1}, &error)) << error;
            // Opening at the end makes tellg return the file's length.
            sizes[packed] = static_cast<long>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
            std::remove(path.c_str());
        }
        // Packed must be smaller by more than 8192 bytes, half the thumbnail's 16384.
        EXPECT_LT(sizes[1] + 8192, sizes[0]);
    }
}

TEST(FbxRecords, LayersKeyAttributesAndThumbnailsAreChecked)
{
    struct Case {
        const char* what;
        void (*spoil)(fbxw::Scene&);
    };
    const Case cases[] = {
        {"blend mode", [](fbxw::Scene& s) { s.stacks[0].layers[0].blendMode = 3; }},
        {"weight", [](fbxw::Scene& s) { s.stacks[0].layers[0].weight = 100.5; }},
        {"layer track node", [](fbxw::Scene& s) { s.stacks[0].layers[0].tracks[0].node = 9; }},
        {"key attribute count", [](fbxw::Scene& s) { s.stacks[0].tracks[0].keyAttrs.pop_back(); }},
        {"thumbnail bytes", [](fbxw::Scene& s) { s.thumbnail.image.pop_back(); }},
    };
    std::string error;
    // The unspoiled scene must pass first, so each refusal below comes from its own spoil alone.
    ASSERT_TRUE(fbxw::validateScene(everyPart(), &error)) << error;
    const std::string path = scratchPath("refused");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fbxw::Scene s = everyPart();
        c.spoil(s);
        error.clear();
        // Clears any earlier file, so the check after the write sees only what this write
        // produced.
        std::remove(path.c_str());
        // Default binary options, since refusal comes before any form-specific writing.
        EXPECT_FALSE(fbxw::writeFbxBinary(s, path, {}, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(std::ifstream(path).good()) << "nothing is written for a refused scene";
    }
}

}  // namespace
