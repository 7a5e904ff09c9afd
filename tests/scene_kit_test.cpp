// The scene-file kit over ufbx: opening and parsing files, the import
// switches, the scene graph it builds, and node transforms from the evaluator.
#include "scene/FbxKit.h"
#include "scene/FbxSceneBuilder.h"
#include "tests/ExporterFixtures.h"
#include "tests/KitImport.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

fbxw::Mesh triangle(const std::string& name)
{
    return fbxw::makeTriangle(name, {0, 0, 2});
}

// Rounded to the nearest tick.
KTime seconds(double s)
{
    return KTime(std::llround(s * static_cast<double>(KTime::kTicksPerSecond)));
}

// Translation of a kit matrix (its row 3).
std::array<double, 3> translationOf(const KFbxXMatrix& m)
{
    return {m.Get(3, 0), m.Get(3, 1), m.Get(3, 2)};
}

void expectNear(const std::array<double, 3>& actual, const std::array<double, 3>& expected)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4) << "component " << i;
}

TEST(KitTime, TicksPerMillisecond)
{
    EXPECT_EQ(seconds(0.001).Get(), 46186158LL);
    EXPECT_EQ(seconds(-1.5).Get(), -69279237000LL);
    EXPECT_DOUBLE_EQ(KTime(46186158000LL).GetSecondDouble(), 1.0);
}

// The game reads three level files; the error names the one that failed.
TEST(KitImporter, FileThatCannotBeOpenedFailsAtInitialize)
{
    // A named pipe without a writer fails at once instead of waiting for one;
    // a device is no scene either.
    const std::string pipe = scratchDir() + "/pipe.fbx";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"no_such_level.fbx", "File no_such_level.fbx cannot be opened (No such file or directory)"},
        {scratchDir(), "File " + scratchDir() + " is not a regular file"},
        {pipe, "File " + pipe + " is not a regular file"},
        {"/dev/zero", "File /dev/zero is not a regular file"},
    };
    for (const auto& c : cases) {
        const std::string& path = c.path;
        SCOPED_TRACE(path);
        KFbxImporter* importer = KFbxImporter::Create(kitManager(), "");
        EXPECT_FALSE(importer->Initialize(path.c_str(), -1, kitManager()->GetIOSettings()));
        EXPECT_EQ(importer->GetLastErrorString(), c.error);
        // Nothing to import after a failed Initialize.
        EXPECT_FALSE(importer->Import(KFbxScene::Create(kitManager(), ""), false));
        importer->Destroy(false, false);
    }
}

// A file that passed Initialize can still fail while it is read, or be gone
// or replaced by then; the error names it and keeps the system's reason.
// /proc/self/mem is a regular file whose first page cannot be read.
TEST(KitImporter, FileWhoseReadFailsKeepsTheReason)
{
    const std::string gone = scratchDir() + "/gone.fbx";
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/proc/self/mem", "File /proc/self/mem cannot be read (Input/output error)"},
        {gone, "File " + gone + " cannot be opened (No such file or directory)"},
        {scratchDir(), "File " + scratchDir() + " is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SceneMemory memory;
        KFbxScene scene("");
        std::string error;
        EXPECT_FALSE(fbxscene::buildScene(scene, c.path, fbxscene::ImportSwitches(), memory, error));
        EXPECT_EQ(error, c.error);
    }
}

// ufbx's reasons in the game's words, each naming the file: the game reads
// three, and the line must say which one to replace.
TEST(KitImporter, ContentThatCannotBeParsedFailsAtImportNamingTheFile)
{
    fbxw::Scene scene;
    const int material = fixtures::greyMaterial(scene);
    scene.addNode("Box", -1, scene.addMesh(fbxw::makeBox("BoxGeo", {0, 0, 0}, {1, 1, 1})), material);
    const std::string text = readText(writeScratchScene(scene, "whole"));
    const size_t objects = text.find("Objects:");
    ASSERT_NE(objects, std::string::npos);
    // A binary file's header: its magic, then the version it declares.
    auto binaryHeader = [](std::uint32_t version) {
        std::string header("Kaydara FBX Binary  \0\x1a\0", 23);
        for (int i = 0; i < 4; ++i) header += static_cast<char>(version >> (8 * i) & 0xff);
        return header;
    };
    const std::string maps = readText("/proc/self/maps");
    ASSERT_FALSE(maps.empty());

    const struct {
        const char* name;
        std::string content;
        const char* said;  // after "The file <path>"
    } cases[] = {
        {"empty", "", " is empty"},
        {"garbage", "this is not a scene file\n\x01\x02\x03", " is no FBX file"},
        {"zeros", std::string(65536, '\0'), " is no FBX file"},
        // Text that ufbx takes for records, but that declares no FBX version.
        {"memory_map", maps, " is no FBX file"},
        {"cut_in_objects", text.substr(0, objects + 200), " is damaged"},
        {"cut_in_header", text.substr(0, 60), " holds no objects"},
        // Cut where the next line of a record within an object would start.
        {"cut_after_a_line", text.substr(0, text.find('\n', text.find("Properties70", objects)) + 1), " is cut short"},
        {"binary_of_version_9000", binaryHeader(9000) + std::string(200, '\xff'),
         " is of FBX version 9000, which the game does not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchDir() + "/" + c.name + ".fbx";
        writeText(path, c.content);
        KFbxImporter* importer = KFbxImporter::Create(kitManager(), "");
        ASSERT_TRUE(importer->Initialize(path.c_str(), -1, kitManager()->GetIOSettings()));
        EXPECT_FALSE(importer->Import(KFbxScene::Create(kitManager(), ""), false));
        EXPECT_EQ(importer->GetLastErrorString(), "The file " + path + c.said);
        importer->Destroy(false, false);
    }
}

TEST(KitImporter, NodeGraphThatIsNoTreeOrTooDeepIsRefused)
{
    const std::string path = scratchDir() + "/graph.fbx";
    const std::string cycle = "The node graph of " + path + " has a cycle";
    const std::string tooDeep = "The node tree of " + path + " is nested deeper than 1000 levels";
    const struct {
        const char* name;
        std::string text;
        std::string error;  // empty: imports
    } cases[] = {
        // ufbx refuses a node that is its own ancestor before the scene
        // exists, so the message names no node.
        {"own child", fixtures::nodeChain(2, "\tC: \"OO\",2,2\n"), cycle},
        {"two parents", fixtures::nodeChain(3, "\tC: \"OO\",3,1\n"),
         "The node \"N3\" of " + path + " has more than one parent"},
        {"each the parent of the other",
         "; FBX 7.4.0 project file\nObjects:  {\n\tModel: 1, \"Model::A\", \"Null\" {\n\t}\n\tModel: 2, "
         "\"Model::B\", \"Null\" {\n\t}\n}\nConnections:  {\n\tC: \"OO\",1,2\n\tC: \"OO\",2,1\n}\n",
         cycle},
        {"nested 60000 deep", fixtures::nodeChain(60000), tooDeep},
        {"nested 1001 deep", fixtures::nodeChain(1001), tooDeep},
        {"nested 1000 deep", fixtures::nodeChain(1000), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, c.text);
        std::string error;
        KFbxScene* s = kitImport(path, &error);
        if (!c.error.empty()) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(error, c.error);
        } else {
            ASSERT_NE(s, nullptr) << error;
            int depth = 0;
            for (KFbxNode* n = s->GetRootNode(); n->GetChildCount() > 0; n = n->GetChild(0)) ++depth;
            EXPECT_EQ(depth, 1000);
        }
    }
}

// One damaged array in a mesh fails the import, naming the node: the meshes
// after it would otherwise take the wrong ids. A polygon that points past the
// vertices makes ufbx refuse the whole file without saying which mesh it was;
// a wrong count in front of an ASCII array that is whole does not matter.
TEST(KitImporter, DamagedMeshFailsTheImportNamingItsNode)
{
    fbxw::Scene scene;
    const int grey = fixtures::greyMaterial(scene);
    for (const char* name : {"Before", "Block", "After"})
        scene.addNode(name, -1, scene.addMesh(fbxw::makeBox(std::string(name) + "Geo", {0, 0, 0}, {1, 1, 1})), grey);
    const std::string text = readText(writeScratchScene(scene, "damage_base"));
    const size_t block = text.find("Geometry::BlockGeo");
    ASSERT_NE(block, std::string::npos);
    // Replaces the values of the block's array `name` (its "*N {" and "a: ..." lines).
    auto withArray = [&](const std::string& name, const std::string& count, const std::string& values) {
        const size_t head = text.find(name + ": *", block);
        const size_t open = text.find('{', head);
        const size_t close = text.find('}', open);
        return text.substr(0, head) + name + ": *" + count + " {\n\t\t\ta: " + values + "\n\t\t" + text.substr(close);
    };
    const std::string quad = "0,1,2,-4,4,5,6,-8,8,9,10,-12,12,13,14,-16,16,17,18,-20,20,21,22,-24";
    auto uvs = [](const std::string& first) {
        std::string v = first;
        for (int i = 1; i < 24; ++i) v += "," + std::to_string(i);
        return v;
    };
    const std::string path = scratchDir() + "/damaged.fbx";
    const std::string named = "The mesh of the node \"Block\" of " + path + " cannot be read";
    const std::string unnamed = "A mesh of " + path + " cannot be read";
    const struct {
        const char* name;
        std::string text;
        std::string error;  // empty: imports
    } cases[] = {
        {"polygon index 999999", withArray("PolygonVertexIndex", "24", "999999" + quad.substr(1)), unnamed},
        {"polygon index INT_MIN", withArray("PolygonVertexIndex", "24", "-2147483648" + quad.substr(1)), unnamed},
        {"declared count -5", withArray("PolygonVertexIndex", "-5", quad), ""},
        {"one-corner polygons", withArray("PolygonVertexIndex", "4", "-1,-2,-3,-4"), named},
        {"no polygons", withArray("PolygonVertexIndex", "0", ""), named},
        {"no vertices", withArray("Vertices", "0", ""), unnamed},
        {"UV index 99999", withArray("UVIndex", "24", uvs("99999")), named},
        {"UV index -7", withArray("UVIndex", "24", uvs("-7")), named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, c.text);
        std::string error;
        KFbxScene* s = kitImport(path, &error);
        if (c.error.empty()) {
            ASSERT_NE(s, nullptr) << error;
            EXPECT_EQ(findNode(s->GetRootNode(), "Block")->GetMesh()->GetPolygonCount(), 12);
        } else {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(KitSettings, UnknownPathIsRefusedAndKnownSwitchesTakeEffect)
{
    KFbxIOSettings* settings = KFbxIOSettings::Create(kitManager(), "IOSRoot");
    // The import takes no skin links, shapes or gobos: no switch for them.
    for (const char* which : {"NoSuchThing", "Link", "Shape", "Gobo"})
        EXPECT_FALSE(settings->SetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + which).c_str(), true))
            << which;
    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|NoSuchThing", true));
    EXPECT_FALSE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|NoSuchThing", false));

    fbxw::Scene scene;
    const int material = scene.addMaterial(
        fbxw::Material::lambert("Grey", {0, 0, 0}, {1, 1, 1}, "some_texture.png"));
    const int node = scene.addNode("Box", -1, scene.addMesh(triangle("Tri")), material);
    scene.addAnimStack("Take", 0.0, 1.0).track(node).translation = {{0.0, {0, 0, 0}}, {1.0, {1, 0, 0}}};
    const std::string path = writeScratchScene(scene, "switches");

    auto importWith = [&](const char* which, bool on) {
        KFbxIOSettings* s = KFbxIOSettings::Create(kitManager(), "IOSRoot");
        EXPECT_TRUE(s->SetBoolProp((std::string("Import|AdvOptGrp|FileFormat|Fbx|") + which).c_str(), on));
        return kitImport(path, nullptr, s);
    };
    auto textureCount = [](KFbxScene* s) {
        KFbxNode* box = findNode(s->GetRootNode(), "Box");
        auto* m = KFbxCast<KFbxSurfaceMaterial>(box->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0));
        return m ? m->FindProperty("DiffuseColor").GetSrcObjectCount(KFbxTexture::ClassId) : -1;
    };

    KFbxScene* all = importWith("Material", true);
    ASSERT_TRUE(all);
    EXPECT_EQ(findNode(all->GetRootNode(), "Box")->GetSrcObjectCount(KFbxSurfaceMaterial::ClassId), 1);
    EXPECT_EQ(textureCount(all), 1);
    EXPECT_EQ(all->GetSrcObjectCount(KFbxAnimStack::ClassId), 1);

    KFbxScene* noMaterials = importWith("Material", false);
    ASSERT_TRUE(noMaterials);
    EXPECT_EQ(findNode(noMaterials->GetRootNode(), "Box")->GetSrcObjectCount(KFbxSurfaceMaterial::ClassId), 0);
    KFbxScene* noTextures = importWith("Texture", false);
    ASSERT_TRUE(noTextures);
    EXPECT_EQ(textureCount(noTextures), 0);
    KFbxScene* noAnimation = importWith("Animation", false);
    ASSERT_TRUE(noAnimation);
    EXPECT_EQ(noAnimation->GetSrcObjectCount(KFbxAnimStack::ClassId), 0);
}

TEST(KitScene, GraphKeepsTheFilesNodesMeshesAndMaterials)
{
    fbxw::Scene scene;
    const int phong = scene.addMaterial(
        fbxw::Material::phong("Shiny", {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}, 20.0, "tex.png"));
    const int lambert = scene.addMaterial(fbxw::Material::lambert("Matt", {0, 0, 0}, {1, 1, 1}, "tex.png"));
    const int shared = scene.addMesh(triangle("Shared"));
    const int group = scene.addNode("Group");
    scene.addNode("First", group, shared, phong);
    scene.addNode("Second", -1, shared, lambert);
    scene.addNode("Box", group, scene.addMesh(fbxw::makeBox("BoxGeo", {0, 0, 0}, {1, 1, 1})), lambert);

    std::string error;
    KFbxScene* s = kitImport(writeScratchScene(scene, "graph"), &error);
    ASSERT_TRUE(s) << error;
    KFbxNode* root = s->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "Group");
    EXPECT_STREQ(root->GetChild(1)->GetName(), "Second");
    KFbxNode* groupNode = root->GetChild(0);
    ASSERT_EQ(groupNode->GetChildCount(), 2);
    EXPECT_STREQ(groupNode->GetChild(0)->GetName(), "First");
    EXPECT_STREQ(groupNode->GetChild(1)->GetName(), "Box");
    EXPECT_EQ(groupNode->GetNodeAttribute(), nullptr);
    EXPECT_EQ(groupNode->GetMesh(), nullptr);

    // One geometry held by two nodes is one mesh; its first node comes first in the tree.
    KFbxNode* first = groupNode->GetChild(0);
    KFbxNode* second = root->GetChild(1);
    ASSERT_NE(first->GetMesh(), nullptr);
    EXPECT_EQ(first->GetNodeAttribute()->GetAttributeType(), KFbxNodeAttribute::eMesh);
    EXPECT_EQ(first->GetMesh(), second->GetMesh());
    EXPECT_EQ(first->GetMesh()->GetNode(0), first);
    EXPECT_EQ(first->GetMesh()->GetScene(), s);

    // Materials with their shading model and colours, one texture object per file.
    auto* shiny = KFbxCast<KFbxSurfaceMaterial>(first->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0));
    ASSERT_NE(shiny, nullptr);
    EXPECT_EQ(shiny->FindProperty("ShadingModel").GetString(), KString("Phong"));
    double rgb[3];
    shiny->FindProperty("SpecularColor").GetDouble3(rgb);
    EXPECT_NEAR(rgb[0], 0.7, 1e-6);
    EXPECT_NEAR(rgb[2], 0.9, 1e-6);
    EXPECT_FALSE(shiny->FindProperty("NoSuchProperty").IsValid());
    KFbxNode* box = groupNode->GetChild(1);
    auto* matt = KFbxCast<KFbxSurfaceMaterial>(box->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0));
    ASSERT_NE(matt, nullptr);
    EXPECT_EQ(matt->FindProperty("ShadingModel").GetString(), KString("Lambert"));
    KFbxObject* texture = shiny->FindProperty("DiffuseColor").GetSrcObject(KFbxTexture::ClassId, 0);
    ASSERT_NE(KFbxCast<KFbxTexture>(texture), nullptr);
    // No such file where the scene says: the name is taken from the scene file's folder.
    EXPECT_EQ(std::string(KFbxCast<KFbxTexture>(texture)->GetFileName()), scratchDir() + "/tex.png");
    EXPECT_EQ(matt->FindProperty("DiffuseColor").GetSrcObject(KFbxTexture::ClassId, 0), texture);
    EXPECT_EQ(KFbxCast<KFbxMesh>(texture), nullptr);

    // The box: six quads come back as twelve triangles over one control point a corner.
    KFbxMesh* boxMesh = box->GetMesh();
    ASSERT_NE(boxMesh, nullptr);
    EXPECT_EQ(boxMesh->GetPolygonCount(), 12);
    EXPECT_EQ(boxMesh->GetPolygonVertexCount(), 36);
    for (int p = 0; p < 12; ++p) EXPECT_EQ(boxMesh->GetPolygonSize(p), 3);
    EXPECT_EQ(boxMesh->GetPolygonVertex(0, 3), -1);
    EXPECT_EQ(boxMesh->GetPolygonVertex(12, 0), -1);
    KFbxVector4 normal;
    EXPECT_TRUE(boxMesh->GetPolygonVertexNormal(0, 0, normal));
    EXPECT_NEAR(std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]), 1.0, 1e-6);
    const KFbxLayerElementUV* uvs = boxMesh->GetLayer(0)->GetUVs(KFbxLayerElement::eDiffuseTextures);
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetMappingMode(), KFbxLayerElement::eByControlPoint);
    EXPECT_EQ(static_cast<int>(uvs->GetDirectArray().size()), boxMesh->GetControlPointsCount());
    EXPECT_EQ(first->GetMesh()->GetLayer(0)->GetUVs(KFbxLayerElement::eDiffuseTextures), nullptr);
}

// A quad is split into two triangles fanned from its concave corner, or from
// its first corner when it has none, as the game's meshes always were; the
// corners keep the quad's turning order.
TEST(KitScene, QuadsSplitFromTheirConcaveCorner)
{
    fbxw::Mesh mesh;
    mesh.name = "Quads";
    // A square, then a dart whose third corner (1, 1) points inwards.
    mesh.controlPoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                          {0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {0, 4, 0}};
    mesh.polygons = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    mesh.normals.assign(8, glm::dvec3(0, 0, 1));
    fbxw::Scene scene;
    scene.addNode("Quads", -1, scene.addMesh(mesh), fixtures::greyMaterial(scene));
    std::string error;
    KFbxScene* s = kitImport(writeScratchScene(scene, "quads"), &error);
    ASSERT_TRUE(s) << error;
    KFbxMesh* m = findNode(s->GetRootNode(), "Quads")->GetMesh();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetPolygonCount(), 4);
    std::vector<std::array<double, 2>> corners;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 3; ++k) {
            const KFbxVector4& c = m->GetControlPoints()[m->GetPolygonVertex(p, k)];
            corners.push_back({c[0], c[1]});
        }
    const std::vector<std::array<double, 2>> expected = {
        {0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1},  // square, from its first corner
        {1, 1}, {0, 4}, {0, 0}, {1, 1}, {0, 0}, {4, 0},  // dart, from (1, 1)
    };
    EXPECT_EQ(corners, expected);
}

// A texture's file name: the stored one when that file exists or no relative
// name is written (ufbx would make one up), else the relative one from the
// scene file's folder; a texture that names no file takes its video's names.
TEST(KitScene, TextureNameFallsBackToTheRelativeNameThenToTheVideos)
{
    fbxw::Material look = fbxw::Material::lambert("Look", {0, 0, 0}, {1, 1, 1});
    look.diffuseTexture = "/no/such/folder/tex.bmp";
    look.textureRelativeName = "sub/tex.bmp";
    look.embeddedTexture = {'B', 'M'};
    fbxw::Scene scene;
    scene.addNode("Box", -1, scene.addMesh(triangle("Tri")), scene.addMaterial(look));
    std::string text = readText(writeScratchScene(scene, "texture_names"));
    // The path the file was saved to, as exporters write it: ufbx makes up
    // relative names from it.
    const std::string creator = "Creator: \"levelbuilder FBX ASCII writer\"\n";
    ASSERT_NE(text.find(creator), std::string::npos);
    text.insert(text.find(creator) + creator.size(),
                "\tSceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\" {\n\t\tType: \"UserData\"\n\t\tVersion: 100\n"
                "\t\tProperties70:  {\n\t\t\tP: \"DocumentUrl\", \"KString\", \"Url\", \"\", \"/no/such/scene.fbx\"\n"
                "\t\t}\n\t}\n");
    // The texture's two names, then the video's relative one.
    const std::string names = "FileName: \"/no/such/folder/tex.bmp\"\n\t\tRelativeFilename: \"sub/tex.bmp\"\n";
    const size_t at = text.find(names);
    ASSERT_NE(at, std::string::npos);
    const std::string videoRelative = "RelativeFilename: \"sub/tex.bmp\"";
    const size_t video = text.find(videoRelative);
    ASSERT_LT(video, at);
    text.replace(video, videoRelative.size(), "RelativeFilename: \"video/tex.bmp\"");

    const struct {
        const char* name;
        std::string names;
        std::string found;
    } cases[] = {
        {"both names", names, scratchDir() + "/sub/tex.bmp"},
        {"empty stored name", "FileName: \"\"\n\t\tRelativeFilename: \"sub/tex.bmp\"\n", scratchDir() + "/sub/tex.bmp"},
        {"no stored name", "RelativeFilename: \"sub/tex.bmp\"\n", scratchDir() + "/sub/tex.bmp"},
        {"no relative name", "FileName: \"/no/such/folder/tex.bmp\"\n", "/no/such/folder/tex.bmp"},
        {"neither", "FileName: \"\"\n", scratchDir() + "/video/tex.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string edited = text;
        edited.replace(text.find(names), names.size(), c.names);
        const std::string path = scratchDir() + "/texture_names_edited.fbx";
        writeText(path, edited);
        std::string error;
        KFbxScene* s = kitImport(path, &error);
        ASSERT_TRUE(s) << error;
        auto* material = KFbxCast<KFbxSurfaceMaterial>(
            findNode(s->GetRootNode(), "Box")->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0));
        ASSERT_NE(material, nullptr);
        auto* texture = KFbxCast<KFbxTexture>(
            material->FindProperty("DiffuseColor").GetSrcObject(KFbxTexture::ClassId, 0));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->GetFileName()), c.found);
    }
}

TEST(KitScene, NodeWithTwoMaterialsHoldsOneMeshWithEveryPolygon)
{
    fbxw::Scene scene;
    const int red = scene.addMaterial(fbxw::Material::lambert("Red", {0, 0, 0}, {1, 0, 0}));
    const int blue = scene.addMaterial(fbxw::Material::lambert("Blue", {0, 0, 0}, {0, 0, 1}));
    fbxw::Mesh box = fbxw::makeBox("BoxGeo", {0, 0, 0}, {1, 1, 1});
    box.polygonMaterials = {0, 1, 0, 1, 0, 1};
    const int node = scene.addNode("Box", -1, scene.addMesh(box), red);
    scene.nodes[node].materials.push_back(blue);

    std::string error;
    KFbxScene* s = kitImport(writeScratchScene(scene, "two_materials"), &error);
    ASSERT_TRUE(s) << error;
    KFbxNode* boxNode = findNode(s->GetRootNode(), "Box");
    ASSERT_NE(boxNode, nullptr);
    ASSERT_NE(boxNode->GetMesh(), nullptr);
    EXPECT_EQ(boxNode->GetMesh()->GetPolygonCount(), 12);
    ASSERT_EQ(boxNode->GetSrcObjectCount(KFbxSurfaceMaterial::ClassId), 2);
    EXPECT_STREQ(boxNode->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0)->GetName(), "Red");
    EXPECT_STREQ(boxNode->GetSrcObject(KFbxSurfaceMaterial::ClassId, 1)->GetName(), "Blue");
}

TEST(KitScene, ShadingModelComesFromTheFilesElementWhenThePropertyIsAbsent)
{
    fbxw::Scene scene;
    const int phong = scene.addMaterial(fbxw::Material::phong("Shiny", {0, 0, 0}, {1, 1, 1}, {1, 1, 1}));
    const int lambert = scene.addMaterial(fbxw::Material::lambert("Matt", {0, 0, 0}, {1, 1, 1}));
    scene.addNode("P", -1, scene.addMesh(triangle("TriP")), phong);
    scene.addNode("L", -1, scene.addMesh(triangle("TriL")), lambert);
    const std::string path = writeScratchScene(scene, "element_only");
    std::string text;
    {
        std::ifstream in(path);
        std::stringstream whole;
        whole << in.rdbuf();
        text = whole.str();
    }
    // Keep only the "ShadingModel:" element of each material.
    std::stringstream kept;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("P: \"ShadingModel\"") == std::string::npos) kept << line << "\n";
    ASSERT_NE(kept.str(), text);
    std::ofstream(path, std::ios::trunc) << kept.str();

    std::string error;
    KFbxScene* s = kitImport(path, &error);
    ASSERT_TRUE(s) << error;
    auto shadingOf = [&](const char* node) {
        KFbxObject* m = findNode(s->GetRootNode(), node)->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0);
        return KFbxCast<KFbxSurfaceMaterial>(m)->FindProperty("ShadingModel").GetString();
    };
    EXPECT_EQ(shadingOf("P"), KString("Phong"));
    EXPECT_EQ(shadingOf("L"), KString("Lambert"));
}

// Values a material leaves out come from the template of its own class, as
// its "ShadingModel" record names it, even when the file lists another
// material template first.
TEST(KitScene, MaterialDefaultsComeFromTheTemplateOfItsClass)
{
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\n"
        "Definitions:  {\n\tObjectType: \"Material\" {\n\t\tCount: 2\n"
        "\t\tPropertyTemplate: \"FbxSurfacePhong\" {\n\t\t\tProperties70:  {\n"
        "\t\t\t\tP: \"ShadingModel\", \"KString\", \"\", \"\", \"Phong\"\n"
        "\t\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.1,0.1,0.1\n"
        "\t\t\t\tP: \"SpecularColor\", \"Color\", \"\", \"A\",0.5,0.5,0.5\n\t\t\t}\n\t\t}\n"
        "\t\tPropertyTemplate: \"FbxSurfaceLambert\" {\n\t\t\tProperties70:  {\n"
        "\t\t\t\tP: \"ShadingModel\", \"KString\", \"\", \"\", \"Lambert\"\n"
        "\t\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.3,0.3,0.3\n\t\t\t}\n\t\t}\n\t}\n}\n"
        "Objects:  {\n"
        "\tModel: 1, \"Model::L\", \"Null\" {\n\t}\n\tModel: 2, \"Model::P\", \"Null\" {\n\t}\n"
        "\tMaterial: 3, \"Material::Matt\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n"
        "\tMaterial: 4, \"Material::Shiny\", \"\" {\n\t\tShadingModel: \"phong\"\n\t\tProperties70:  {\n"
        "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",1,0,0\n\t\t}\n\t}\n}\n"
        "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",2,0\n\tC: \"OO\",3,1\n\tC: \"OO\",4,2\n}\n";
    const std::string path = scratchDir() + "/material_templates.fbx";
    writeText(path, text);
    std::string error;
    KFbxScene* s = kitImport(path, &error);
    ASSERT_TRUE(s) << error;
    auto materialOf = [&](const char* node) {
        return KFbxCast<KFbxSurfaceMaterial>(
            findNode(s->GetRootNode(), node)->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0));
    };
    auto colour = [](KFbxSurfaceMaterial* m, const char* name) {
        std::array<double, 3> rgb{};
        m->FindProperty(name).GetDouble3(rgb.data());
        return rgb;
    };
    KFbxSurfaceMaterial* matt = materialOf("L");
    ASSERT_NE(matt, nullptr);
    EXPECT_EQ(matt->FindProperty("ShadingModel").GetString(), KString("Lambert"));
    expectNear(colour(matt, "DiffuseColor"), {0.3, 0.3, 0.3});
    // Not in the Lambert template: the format's default.
    expectNear(colour(matt, "AmbientColor"), {0.2, 0.2, 0.2});
    KFbxSurfaceMaterial* shiny = materialOf("P");
    ASSERT_NE(shiny, nullptr);
    EXPECT_EQ(shiny->FindProperty("ShadingModel").GetString(), KString("Phong"));
    expectNear(colour(shiny, "DiffuseColor"), {1, 0, 0});
    expectNear(colour(shiny, "SpecularColor"), {0.5, 0.5, 0.5});
}

class KitEvaluator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Parent moves from (0, 0, 0) to (10, 0, 0) over 2 s and turns 90
        // degrees about z; Child sits 1 unit along x from it.
        fbxw::Scene scene;
        const int material = fixtures::greyMaterial(scene);
        const int parent = scene.addNode("Parent", -1, scene.addMesh(triangle("P")), material);
        scene.nodes[parent].translation = {0, 0, 0};
        const int child = scene.addNode("Child", parent, scene.addMesh(triangle("C")), material);
        scene.nodes[child].translation = {1, 0, 0};
        const int still = scene.addNode("Still", -1, scene.addMesh(triangle("S")), material);
        scene.nodes[still].translation = {3, 4, 5};
        fbxw::AnimStack& take = scene.addAnimStack("Move", 0.0, 2.0);
        take.track(parent).translation = {{0.0, {0, 0, 0}}, {2.0, {10, 0, 0}}};
        take.track(parent).rotation = {{0.0, {0, 0, 0}}, {2.0, {0, 0, 90}}};
        fbxw::AnimStack& later = scene.addAnimStack("Later", 1.0, 4.0);
        later.track(parent).translation = {{1.0, {0, 0, 0}}, {4.0, {0, 6, 0}}};
        std::string error;
        s = kitImport(writeScratchScene(scene, "animated"), &error);
        ASSERT_TRUE(s) << error;
        parentNode = findNode(s->GetRootNode(), "Parent");
        childNode = findNode(s->GetRootNode(), "Child");
        stillNode = findNode(s->GetRootNode(), "Still");
        ASSERT_TRUE(parentNode && childNode && stillNode);
    }

    KFbxScene* s = nullptr;
    KFbxNode* parentNode = nullptr;
    KFbxNode* childNode = nullptr;
    KFbxNode* stillNode = nullptr;
};

TEST_F(KitEvaluator, StacksTakeInfosAndActiveName)
{
    std::vector<KString> names;
    s->FillAnimStackNameArray(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], KString("Move"));
    EXPECT_EQ(names[1], KString("Later"));
    EXPECT_EQ(s->GetActiveAnimStackName(), KString("Move"));
    EXPECT_EQ(s->FindSrcObject(KFbxAnimStack::ClassId, "Later", 0), s->GetSrcObject(KFbxAnimStack::ClassId, 1));
    EXPECT_EQ(s->FindSrcObject(KFbxAnimStack::ClassId, "Move", 1), nullptr);

    // Spans are the takes' own "LocalTime", on the curves' clock.
    const KFbxTakeInfo* move = s->GetTakeInfo("Move");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->mLocalTimeSpan.GetStart(), KTime(0));
    EXPECT_EQ(move->mLocalTimeSpan.GetStop(), KTime(2 * 46186158000LL));
    const KFbxTakeInfo* later = s->GetTakeInfo("Later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->mLocalTimeSpan.GetStart(), KTime(46186158000LL));
    EXPECT_EQ(later->mLocalTimeSpan.GetStop(), KTime(4 * 46186158000LL));
    EXPECT_EQ(s->GetTakeInfo("Missing"), nullptr);
}

TEST_F(KitEvaluator, GlobalTransformFollowsTheChainAtTheGivenTime)
{
    KFbxAnimEvaluator* evaluator = s->GetEvaluator();
    EXPECT_EQ(s->GetEvaluator(), evaluator);
    evaluator->SetContext(KFbxCast<KFbxAnimStack>(s->FindSrcObject(KFbxAnimStack::ClassId, "Move", 0)));

    const struct {
        double time;
        std::array<double, 3> parent, child;
    } cases[] = {
        {0.0, {0, 0, 0}, {1, 0, 0}},
        {1.0, {5, 0, 0}, {5 + std::cos(M_PI / 4), std::sin(M_PI / 4), 0}},
        {2.0, {10, 0, 0}, {10, 1, 0}},
        {-1.0, {0, 0, 0}, {1, 0, 0}},  // before the first key: its values
        {5.0, {10, 0, 0}, {10, 1, 0}},  // after the last key: its values
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        expectNear(translationOf(evaluator->GetNodeGlobalTransform(parentNode, seconds(c.time))), c.parent);
        expectNear(translationOf(evaluator->GetNodeGlobalTransform(childNode, seconds(c.time))), c.child);
        expectNear(translationOf(evaluator->GetNodeGlobalTransform(stillNode, seconds(c.time))), {3, 4, 5});
    }
    // The parent's turn: its x axis (row 0 in the kit's layout) points along y at the end.
    const KFbxXMatrix end = evaluator->GetNodeGlobalTransform(parentNode, seconds(2.0));
    EXPECT_NEAR(end.Get(0, 0), 0.0, 1e-5);
    EXPECT_NEAR(end.Get(0, 1), 1.0, 1e-5);

    // Another stack as the context moves the node by its own keys (1 s to 4 s).
    evaluator->SetContext(KFbxCast<KFbxAnimStack>(s->FindSrcObject(KFbxAnimStack::ClassId, "Later", 0)));
    expectNear(translationOf(evaluator->GetNodeGlobalTransform(parentNode, seconds(2.5))), {0, 3, 0});
}

TEST_F(KitEvaluator, WithoutContextNodesKeepTheirOwnTransforms)
{
    // The parent moves in both stacks; no stack is the context yet.
    KFbxAnimEvaluator* evaluator = s->GetEvaluator();
    expectNear(translationOf(evaluator->GetNodeGlobalTransform(childNode, seconds(1.0))), {1, 0, 0});
    expectNear(translationOf(evaluator->GetNodeGlobalTransform(stillNode, KTime(0))), {3, 4, 5});
}

} // namespace
