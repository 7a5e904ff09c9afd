// Conversion of imported scenes into meshes: node order and ids, corner
// arrays, materials, diffuse textures, picking colours and the content the
// game decides for itself (no material, other shading models, non-triangles).
#include "scene/FbxLoader.h"
#include "scene/SceneModel.h"
#include "tests/GlTestContext.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes a 4 by 4 BMP into the scratch folder and returns its path. The pixels alternate by the
// parity of x + y, so (0, 0) gets (200, 10, 10) and (1, 0) gets white. Every call rewrites the
// same file.
std::string checkerTexture()
{
    const std::string path = scratchDir() + "/checker.bmp";
    writeBmp(path, 4, 4, [](int x, int y) {
        return (x + y) % 2 ? glm::ivec3(255, 255, 255) : glm::ivec3(200, 10, 10);
    });
    return path;
}

// One loader serves the whole test run. It is made on the first call and never destroyed, so every
// test imports through the same instance.
FbxLoader& loader()
{
    static FbxLoader* made = new FbxLoader();
    return *made;
}

// Scene models live as long as the process, as the game's do.
SceneModel* convertFile(const std::string& path)
{
    // The vector is made on the heap and never destroyed, so the models it holds outlive every
    // test that got a pointer to one.
    static auto& kept = *new std::vector<SceneModel*>;
    kept.push_back(new SceneModel(loader().importFile(path)));
    return kept.back();
}

// Writes the scene to a scratch file under the given name, then imports and converts that file
// through convertFile.
SceneModel* convert(const fbxw::Scene& scene, const std::string& name)
{
    return convertFile(writeScratchScene(scene, name));
}

// One triangle, for scenes where only the node tree matters.
fbxw::Mesh triangle(const std::string& name)
{
    return fbxw::makeTriangle(name);
}

// Gives the name of the first node carrying the mesh's geometry. The tests use it to tell meshes
// apart when they check the conversion's order.
std::string nodeName(const Mesh* mesh)
{
    return mesh->fbxMesh->GetNode(0)->GetName();
}

// Reads back the first count floats of a GL buffer. The byte size is 4 * count at four bytes per
// float, so 108 floats read 432 bytes. The buffer stays bound to target afterwards.
std::vector<float> bufferContents(GLenum target, GLuint buffer, size_t count)
{
    std::vector<float> values(count);
    glBindBuffer(target, buffer);
    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(4 * count), values.data());
    return values;
}

// Reads level 0 of a 2D texture as RGBA bytes, four per pixel, so a 4 by 4 texture gives 64 bytes.
// The vector is sized from width and height, so these must match the texture's level 0.
std::vector<unsigned char> texturePixels(GLuint texture, int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class SceneConversion : public ::testing::Test {
protected:
    // Every test uploads buffers or textures, so each needs a GL context. A failed assertion here
    // ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(GlTestContext::ensure()); }
};

// B has no mesh, so the walk passes through it without giving it an id. A, C and D then get ids 1,
// 2 and 3 in depth-first pre-order.
TEST_F(SceneConversion, MeshIdsFollowDepthFirstPreOrder)
{
    // Root: A (mesh), B (no mesh) holding C and D (meshes).
    fbxw::Scene scene;
    const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}));
    const int geometry = scene.addMesh(triangle("Tri"));
    scene.addNode("A", -1, geometry, material);
    const int b = scene.addNode("B");
    scene.nodes[b].translation = {0, 5, 0};
    const int c = scene.addNode("C", b, scene.addMesh(triangle("TriC")), material);
    scene.nodes[c].translation = {1, 0, 0};
    scene.addNode("D", b, scene.addMesh(triangle("TriD")), material);

    SceneModel* model = convert(scene, "order");
    const std::vector<Mesh*> meshes = model->meshes();
    ASSERT_EQ(meshes.size(), 3u);
    const char* names[] = {"A", "C", "D"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        // Ids start at 1, not 0.
        EXPECT_EQ(meshes[i]->id, i + 1);
        EXPECT_EQ(nodeName(meshes[i]), names[i]);
    }
    // nextMeshId is one past the last id handed out: three meshes with ids 1 to 3 leave it at 4.
    EXPECT_EQ(model->nextMeshId, 4);
    // C's matrix carries its parent's translation: the node's global transform.
    EXPECT_EQ(meshes[1]->modelMatrix[3], glm::vec4(1, 5, 0, 1));
    // The first column stays the x axis, since neither node adds rotation or scale.
    EXPECT_EQ(meshes[1]->modelMatrix[0], glm::vec4(1, 0, 0, 0));
}

// AChild is added to the scene after B, yet comes second among the meshes. The order follows the
// node tree, not the order in which nodes were added.
TEST_F(SceneConversion, MeshBelowMeshComesRightAfterItsParent)
{
    fbxw::Scene scene;
    const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}));
    const int a = scene.addNode("A", -1, scene.addMesh(triangle("TriA")), material);
    scene.addNode("B", -1, scene.addMesh(triangle("TriB")), material);
    scene.addNode("AChild", a, scene.addMesh(triangle("TriAChild")), material);

    const std::vector<Mesh*> meshes = convert(scene, "nested")->meshes();
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(nodeName(meshes[0]), "A");
    EXPECT_EQ(nodeName(meshes[1]), "AChild");
    EXPECT_EQ(nodeName(meshes[2]), "B");
    EXPECT_EQ(meshes[1]->id, 2);
}

// Six quads are triangulated into 12 triangles, which is 36 corners. Each corner carries 3
// position floats and 3 normal floats (108 each), plus 2 UV floats (72) when textured.
TEST_F(SceneConversion, BoxOfTwelveTrianglesGivesThirtySixCorners)
{
    const std::string texture = checkerTexture();
    // Runs once with a texture and once without, since UVs and the UV buffer exist only for
    // textured meshes.
    for (const bool textured : {true, false}) {
        SCOPED_TRACE(textured ? "textured" : "untextured");
        fbxw::Scene scene;
        const int material = scene.addMaterial(fbxw::Material::phong(
            "Box", {0.1, 0.1, 0.1}, {0.6, 0.6, 0.6}, {1, 1, 1}, 20.0, textured ? texture : ""));
        // Six quads, triangulated on import.
        scene.addNode("Box", -1, scene.addMesh(fbxw::makeBox("BoxGeo", {0, 0, 0}, {7.5, 7.5, 7.5})), material);

        const std::vector<Mesh*> meshes = convert(scene, textured ? "box_textured" : "box_plain")->meshes();
        ASSERT_EQ(meshes.size(), 1u);
        const Mesh* mesh = meshes[0];
        EXPECT_EQ(mesh->fbxMesh->GetPolygonCount(), 12);
        // 12 triangles times 3 corners times 3 floats is 108.
        ASSERT_EQ(mesh->positions.size(), 108u);
        ASSERT_EQ(mesh->normals.size(), 108u);
        ASSERT_EQ(mesh->indices.size(), 36u);
        // The indices run 0 to 35 in order: every corner is its own vertex, with nothing shared
        // between triangles.
        for (int t = 0; t < 36; ++t) EXPECT_EQ(mesh->indices[t], t);
        EXPECT_EQ(mesh->textured, textured);
        // 36 corners times 2 floats is 72; an untextured mesh keeps no UVs at all.
        EXPECT_EQ(mesh->uvs.size(), textured ? 72u : 0u);
        EXPECT_EQ(mesh->uvBuffer != 0, textured);
        // The bounds are points, so their w is 1.
        EXPECT_EQ(mesh->boxMin, glm::vec4(0, 0, 0, 1));
        EXPECT_EQ(mesh->boxMax, glm::vec4(7.5f, 7.5f, 7.5f, 1));

        for (size_t c = 0; c < 36; ++c) {
            const glm::vec3 n(mesh->normals[3 * c], mesh->normals[3 * c + 1], mesh->normals[3 * c + 2]);
            // Each corner's normal must have unit length.
            EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f) << "corner " << c;
        }
        if (textured) {
            for (float uv : mesh->uvs) {
                EXPECT_GE(uv, 0.0f);
                EXPECT_LE(uv, 1.0f);
            }
            EXPECT_EQ(bufferContents(GL_ARRAY_BUFFER, mesh->uvBuffer, 72), mesh->uvs);
        }
        // The buffers hold the arrays, and the data pointers point at them.
        EXPECT_EQ(bufferContents(GL_ARRAY_BUFFER, mesh->positionBuffer, 108), mesh->positions);
        EXPECT_EQ(bufferContents(GL_ARRAY_BUFFER, mesh->normalBuffer, 108), mesh->normals);
        // These pointers alias the vectors' storage, so resizing the vectors after conversion
        // would leave the pointers dangling.
        EXPECT_EQ(mesh->positionData, mesh->positions.data());
        EXPECT_EQ(mesh->indexData, mesh->indices.data());
        EXPECT_TRUE(mesh->buffersBound);
    }
}

// A Lambert material maps to shading model 0 with an empty specular. A Phong material maps to 1
// with three specular floats. Ambient and diffuse pass through as floats.
TEST_F(SceneConversion, LambertAndPhongColours)
{
    fbxw::Scene scene;
    const int lambert = scene.addMaterial(fbxw::Material::lambert("L", {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}));
    const int phong = scene.addMaterial(
        fbxw::Material::phong("P", {0.25, 0.5, 0.75}, {1, 0, 0.5}, {0.9, 0.8, 0.7}));
    scene.addNode("L", -1, scene.addMesh(triangle("TriL")), lambert);
    scene.addNode("P", -1, scene.addMesh(triangle("TriP")), phong);

    const std::vector<Mesh*> meshes = convert(scene, "colours")->meshes();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->shadingModel, 0);
    EXPECT_EQ(meshes[0]->ambient, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(meshes[0]->diffuse, (std::vector<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_TRUE(meshes[0]->specular.empty());
    EXPECT_EQ(meshes[1]->shadingModel, 1);
    EXPECT_EQ(meshes[1]->ambient, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(meshes[1]->diffuse, (std::vector<float>{1.0f, 0.0f, 0.5f}));
    EXPECT_EQ(meshes[1]->specular, (std::vector<float>{0.9f, 0.8f, 0.7f}));
}

TEST_F(SceneConversion, MissingTextureIsReportedPerMaterialAndLeavesMeshesUntextured)
{
    fbxw::Scene scene;
    const int first = scene.addMaterial(
        fbxw::Material::lambert("First", {0, 0, 0}, {1, 1, 1}, "no_such_texture.png"));
    const int second = scene.addMaterial(
        fbxw::Material::phong("Second", {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 20.0, "no_such_texture.png"));
    scene.addNode("One", -1, scene.addMesh(fbxw::makeBox("G1", {0, 0, 0}, {1, 1, 1})), first);
    scene.addNode("Two", -1, scene.addMesh(fbxw::makeBox("G2", {0, 0, 0}, {1, 1, 1})), second);
    // The scene is written before capture starts, so the captured output holds only what the
    // conversion prints.
    const std::string path = writeScratchScene(scene, "missing_texture");

    testing::internal::CaptureStdout();
    SceneModel* model = convertFile(path);
    const std::string out = testing::internal::GetCapturedStdout();

    // The name as the import resolved it: from the scene file's folder.
    const std::string line = "Could not load: " + scratchDir() + "/no_such_texture.png\n";
    // Both materials name the same missing file, and each reports it, so the line appears twice.
    EXPECT_EQ(out, line + line);
    // A failed load adds no image to the model.
    EXPECT_TRUE(model->textures.empty());
    for (const Mesh* mesh : model->meshes()) {
        EXPECT_FALSE(mesh->textured);
        EXPECT_TRUE(mesh->uvs.empty());
        EXPECT_EQ(mesh->uvBuffer, 0u);
        // Geometry is still converted: the box's 12 triangles give 108 normal floats.
        EXPECT_EQ(mesh->normals.size(), 108u);
    }
}

TEST_F(SceneConversion, SharedTextureIsLoadedOnceAndUploadedPerMesh)
{
    const std::string texture = checkerTexture();
    fbxw::Scene scene;
    const int first = scene.addMaterial(fbxw::Material::lambert("First", {0, 0, 0}, {1, 1, 1}, texture));
    const int second = scene.addMaterial(
        fbxw::Material::phong("Second", {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 20.0, texture));
    scene.addNode("One", -1, scene.addMesh(fbxw::makeBox("G1", {0, 0, 0}, {1, 1, 1})), first);
    scene.addNode("Two", -1, scene.addMesh(fbxw::makeBox("G2", {0, 0, 0}, {1, 1, 1})), second);

    testing::internal::CaptureStdout();
    SceneModel* model = convert(scene, "shared_texture");
    // An empty output means the shared file loaded without a report.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Two materials naming the same file give one loaded image.
    ASSERT_EQ(model->textures.size(), 1u);
    const TextureImage* image = model->textures[0];
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 4);
    // 4 by 4 pixels at four bytes each is 64 bytes, the same layout that texturePixels reads back.
    const std::vector<unsigned char> loaded(image->pixels, image->pixels + 64);

    const std::vector<Mesh*> meshes = model->meshes();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_TRUE(meshes[0]->textured);
    EXPECT_TRUE(meshes[1]->textured);
    // Each mesh gets its own GL texture name, and both hold the shared image's pixels.
    EXPECT_NE(meshes[0]->texture, meshes[1]->texture);
    EXPECT_EQ(texturePixels(meshes[0]->texture, 4, 4), loaded);
    EXPECT_EQ(texturePixels(meshes[1]->texture, 4, 4), loaded);
    // The reads above must not leave a GL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneConversion, PickColoursRunOnAcrossSceneModelsWhileIdsRestart)
{
    fbxw::Scene scene;
    const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}));
    scene.addNode("A", -1, scene.addMesh(triangle("TriA")), material);
    scene.addNode("B", -1, scene.addMesh(triangle("TriB")), material);

    const std::vector<Mesh*> first = convert(scene, "pick_first")->meshes();
    const std::vector<Mesh*> second = convert(scene, "pick_second")->meshes();
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // Ids restart at 1 in each scene model.
    EXPECT_EQ(second[0]->id, 1);
    EXPECT_EQ(second[1]->id, 2);

    // Consecutive colours: red counts up, carrying into green past 255.
    auto number = [](const Mesh* m) {
        // Folds the three channels into one number with red lowest: (255, 0, 0) is 255 and (0, 1,
        // 0) is 256.
        return static_cast<int>(m->pickColor[0]) + 256 * static_cast<int>(m->pickColor[1]) +
               65536 * static_cast<int>(m->pickColor[2]);
    };
    EXPECT_EQ(number(first[1]), number(first[0]) + 1);
    // The second model's first colour follows right after the first model's last, so the colour
    // counter is not kept per SceneModel.
    EXPECT_EQ(number(second[0]), number(first[1]) + 1);
    EXPECT_EQ(number(second[1]), number(second[0]) + 1);
}

// Removes a material's connections to its nodes from the file text.
std::string withoutMaterialLinks(const std::string& text, const std::string& material)
{
    std::smatch found;
    // Matches the declaration of the named material and captures its numeric object id.
    const std::regex declaration("Material: (\\d+), \"Material::" + material + "\"");
    // Without such a declaration the text comes back unchanged.
    if (!std::regex_search(text, found, declaration)) return text;
    // Drops every object-to-object connection whose first id is the material's, together with the
    // whitespace before it. The material stays declared, but no node is linked to it.
    return std::regex_replace(text, std::regex("\\s*C: \"OO\"," + found[1].str() + ",\\d+"), "");
}

TEST_F(SceneConversion, ContentTheFileLeavesOpenGetsDrawableValues)
{
    const std::string texture = checkerTexture();
    struct Case {
        const char* name;
        // Edits the written file text.
        std::string (*edit)(const std::string&);
        bool phong;  // the material as written
        // Whether the box keeps its UVs when written.
        bool withUVs;
        // The remaining fields are what the conversion must produce.
        int shadingModel;
        std::vector<float> ambient, diffuse;
        bool textured;
    };
    const Case cases[] = {
        // No material: a plain Lambert surface in the format's default colours.
        {"no_material", [](const std::string& t) { return withoutMaterialLinks(t, "Surface"); },
         false, true, 0, {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, false},
        // Neither Lambert nor Phong: drawn as Lambert with the material's own colours.
        {"blinn",
         [](const std::string& t) {
             // Every quoted "Phong" in the file becomes "Blinn", so the material's shading model
             // names neither Lambert nor Phong.
             return std::regex_replace(t, std::regex("\"Phong\""), "\"Blinn\"");
         },
         true, true, 0, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, true},
        // A texture but no UVs: every corner samples (0, 0).
        {"no_uvs", [](const std::string& t) { return t; }, false, false, 0, {0.1f, 0.2f, 0.3f},
         {0.4f, 0.5f, 0.6f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fbxw::Scene scene;
        const int material = scene.addMaterial(
            c.phong ? fbxw::Material::phong("Surface", {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {1, 1, 1}, 20.0, texture)
                    : fbxw::Material::lambert("Surface", {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, texture));
        fbxw::Mesh box = fbxw::makeBox("BoxGeo", {0, 0, 0}, {1, 1, 1});
        // Clearing the UVs writes the box without any UV data.
        if (!c.withUVs) box.uvs.clear();
        scene.addNode("Box", -1, scene.addMesh(box), material);
        const std::string path = writeScratchScene(scene, c.name);
        // The file is read, edited as text and written back before import, so the importer sees
        // only the edited content.
        writeText(path, c.edit(readText(path)));

        const std::vector<Mesh*> meshes = convertFile(path)->meshes();
        ASSERT_EQ(meshes.size(), 1u);
        const Mesh* mesh = meshes[0];
        EXPECT_EQ(mesh->shadingModel, c.shadingModel);
        EXPECT_EQ(mesh->ambient, c.ambient);
        EXPECT_EQ(mesh->diffuse, c.diffuse);
        // No case gets specular colours, not even the Blinn one, although it was written as Phong.
        EXPECT_TRUE(mesh->specular.empty());
        EXPECT_EQ(mesh->textured, c.textured);
        EXPECT_EQ(mesh->positions.size(), 108u);
        // A textured box has 72 UV floats for its 36 corners; an untextured one has none.
        EXPECT_EQ(mesh->uvs.size(), c.textured ? 72u : 0u);
        if (c.textured && !c.withUVs) {
            for (float uv : mesh->uvs) EXPECT_EQ(uv, 0.0f);
        }
    }
}

TEST_F(SceneConversion, PolygonsOfMoreCornersAreSplitIntoTriangles)
{
    // A flat hexagon: one polygon of six corners becomes four triangles.
    fbxw::Mesh hexagon;
    hexagon.name = "HexGeo";
    for (int i = 0; i < 6; ++i) {
        // Six points at sixty-degree steps, i * pi / 3, on the unit circle in the z = 0 plane.
        const double a = i * 3.14159265358979 / 3.0;
        hexagon.controlPoints.push_back({std::cos(a), std::sin(a), 0});
        hexagon.normals.push_back({0, 0, 1});
    }
    // One polygon of six corners, which the importer splits into 6 - 2 = 4 triangles, giving 4 * 9
    // = 36 position floats.
    hexagon.polygons = {{0, 1, 2, 3, 4, 5}};
    fbxw::Scene scene;
    const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}));
    scene.addNode("Hex", -1, scene.addMesh(hexagon), material);

    const std::vector<Mesh*> meshes = convert(scene, "hexagon")->meshes();
    ASSERT_EQ(meshes.size(), 1u);
    const Mesh* mesh = meshes[0];
    EXPECT_EQ(mesh->fbxMesh->GetPolygonCount(), 4);
    ASSERT_EQ(mesh->positions.size(), 36u);
    // Every corner is one of the hexagon's points, and the triangles cover
    // its area (3 * sqrt(3) / 2 for the unit hexagon).
    float area = 0.0f;
    // Each triangle's area is half the length of the cross product of two of its edges. The four
    // areas must add up to about 2.598.
    for (int k = 0; k < 4; ++k) {
        const float* p = &mesh->positions[9 * k];
        const glm::vec3 a(p[0], p[1], p[2]), b(p[3], p[4], p[5]), c(p[6], p[7], p[8]);
        area += 0.5f * glm::length(glm::cross(b - a, c - a));
    }
    EXPECT_NEAR(area, 3.0f * std::sqrt(3.0f) / 2.0f, 1e-4f);
    // Only x and y are checked, because every corner lies at z = 0.
    for (size_t i = 0; i < mesh->positions.size(); i += 3) {
        const glm::vec2 p(mesh->positions[i], mesh->positions[i + 1]);
        EXPECT_NEAR(glm::length(p), 1.0f, 1e-5f);
    }
}

// Mesh data the importer never hands over (it maps UVs by control point and
// gives every mesh triangles), built by hand to hold the conversion's rules.
TEST_F(SceneConversion, UvMappingsAndEmptyMeshesBuiltByHand)
{
    // The hand-made scene is never destroyed, so the model built on it below can keep pointing
    // into it.
    static auto& scene = *new KFbxScene("");
    auto* texture = scene.make<KFbxTexture>("Checker");
    texture->fileName = checkerTexture();
    auto* material = scene.make<KFbxSurfaceMaterial>("Surface");
    material->property("ShadingModel").stringValue = "Lambert";
    // Listing the texture as a source of the DiffuseColor property makes this material textured.
    material->property("DiffuseColor").sources.push_back(texture);

    // Adds one node and mesh under the root, each mesh with a single UV element of the given
    // mapping and reference modes and the shared material. withTriangle adds the corners (0,0,0),
    // (2,0,0) and (0,3,0) as one polygon.
    auto addMesh = [&](const char* name, bool withTriangle, KFbxLayerElement::EMappingMode mode,
                       KFbxLayerElement::EReferenceMode reference, std::vector<KFbxVector2> direct,
                       std::vector<int> index) {
        auto* node = scene.make<KFbxNode>(name);
        auto* mesh = scene.make<KFbxMesh>(name);
        mesh->scene = &scene;
        if (withTriangle) {
            mesh->controlPoints = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
            mesh->addPolygon({0, 1, 2});
        }
        auto layer = std::make_unique<KFbxLayer>();
        layer->diffuseUVs = std::make_unique<KFbxLayerElementUV>();
        layer->diffuseUVs->mappingMode = mode;
        layer->diffuseUVs->referenceMode = reference;
        layer->diffuseUVs->directArray = std::move(direct);
        layer->diffuseUVs->indexArray = std::move(index);
        mesh->layers.push_back(std::move(layer));
        node->setAttribute(mesh);
        node->materials.push_back(material);
        scene.GetRootNode()->addChild(node);
        return mesh;
    };
    auto uv = [](double u, double v) {
        KFbxVector2 value;
        value[0] = u;
        value[1] = v;
        return value;
    };
    const std::vector<KFbxVector2> three = {uv(0, 0), uv(1, 0), uv(0, 1)};
    // This mesh has no control points, so it is skipped and takes no id.
    addMesh("NoControlPoints", false, KFbxLayerElement::eByControlPoint, KFbxLayerElement::eDirect, three, {});
    addMesh("ByCornerDirect", true, KFbxLayerElement::eByPolygonVertex, KFbxLayerElement::eDirect, three, {});
    // Corner 0 reads index 2, giving (0, 1), and corner 1 reads index 1, giving (1, 0). Corner 2
    // reads index 7, past the three entries, and gets (0, 0).
    addMesh("ByCornerIndexed", true, KFbxLayerElement::eByPolygonVertex, KFbxLayerElement::eIndexToDirect,
            three, {2, 1, 7});
    addMesh("AllSame", true, KFbxLayerElement::eAllSame, KFbxLayerElement::eDirect, {uv(0.25, 0.75)}, {});
    addMesh("ByControlPoint", true, KFbxLayerElement::eByControlPoint, KFbxLayerElement::eDirect, three, {});
    KFbxMesh* bare = addMesh("NoPolygons", false, KFbxLayerElement::eByControlPoint, KFbxLayerElement::eDirect,
                             three, {});
    // One control point but no polygons, so the mesh is kept with nothing to draw.
    bare->controlPoints = {{5, 5, 5}};

    // The model is built straight from the scene, without a file import.
    static auto& model = *new SceneModel(&scene);
    const std::vector<Mesh*> meshes = model.meshes();
    ASSERT_EQ(meshes.size(), 5u);  // the mesh without control points gives none, and uses no id
    const struct {
        const char* name;
        std::vector<float> uvs;
    } expected[] = {
        {"ByCornerDirect", {0, 0, 0, 0, 0, 0}},           // no index array: (0, 0)
        {"ByCornerIndexed", {0, 1, 1, 0, 0, 0}},          // entry 7 lies outside: (0, 0)
        {"AllSame", {0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f}},  // the first entry
        {"ByControlPoint", {0, 0, 1, 0, 0, 1}},
        {"NoPolygons", {}},
    };
    // Ids run 1 to 5, so the skipped mesh leaves no gap.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(nodeName(meshes[i]), expected[i].name);
        EXPECT_EQ(meshes[i]->id, i + 1);
        EXPECT_TRUE(meshes[i]->textured);
        EXPECT_EQ(meshes[i]->uvs, expected[i].uvs);
    }
    // Without corners the box stays at the origin.
    const Mesh* empty = meshes[4];
    EXPECT_TRUE(empty->positions.empty());
    EXPECT_TRUE(empty->indices.empty());
    EXPECT_EQ(empty->boxMin, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(empty->boxMax, glm::vec4(0, 0, 0, 1));
    // No normal element: every corner keeps a zero normal.
    EXPECT_EQ(meshes[0]->normals, std::vector<float>(9, 0.0f));
    // ByCornerDirect's corners reach x = 2 and y = 3, so its upper bound is (2, 3, 0, 1).
    EXPECT_EQ(meshes[0]->boxMax, glm::vec4(2, 3, 0, 1));
}

} // namespace
