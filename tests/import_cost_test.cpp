// What an import costs: names and values the kit copies are charged once for
// each copy, lookups by name find the right entry among many, and ear
// clipping has a bound over the file.
#include "scene/FbxKit.h"
#include "scene/FbxSceneBuilder.h"
#include "scene/LevelLimits.h"
#include "tests/KitImport.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using fbxscene::kLevelsMemoryBudget;

struct Built {
    bool ok = false;
    std::string error;
    std::size_t taken = 0;
};

Built build(const std::string& path, std::size_t budget = kLevelsMemoryBudget)
{
    // The other levels hold the rest of the budget.
    SceneMemory memory;
    SceneMemoryShare otherLevels(memory);
    EXPECT_TRUE(otherLevels.take(kLevelsMemoryBudget - budget));
    KFbxScene scene("");
    Built built;
    built.ok = fbxscene::buildScene(scene, path, fbxscene::ImportSwitches(), memory, built.error);
    built.taken = scene.memory().bytes();
    return built;
}

const char* const kHeader = "; FBX 7.4.0 project file\n"
                            "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n";

// The node N with a material whose diffuse colour has `textures` textures of
// no file name of their own, all sharing one video named `videoName`.
std::string sharedVideoFile(int textures, const std::string& videoName, const std::string& name)
{
    std::string text = kHeader;
    text += "Objects:  {\n\tModel: 1, \"Model::N\", \"Null\" {\n\t}\n"
            "\tMaterial: 2, \"Material::M\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n";
    for (int i = 0; i < textures; ++i)
        text += "\tTexture: " + std::to_string(10 + i) + ", \"Texture::T" + std::to_string(i) +
                "\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t}\n";
    text += "\tVideo: 100, \"Video::V\", \"Clip\" {\n\t\tType: \"Clip\"\n\t\tFileName: \"" + videoName +
            "\"\n\t\tRelativeFilename: \"" + videoName + "\"\n\t}\n}\n";
    text += "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",2,1\n";
    for (int i = 0; i < textures; ++i) {
        const std::string id = std::to_string(10 + i);
        text += "\tC: \"OP\"," + id + ",2, \"DiffuseColor\"\n\tC: \"OO\",100," + id + "\n";
    }
    text += "}\n";
    const std::string path = scratchDir() + "/" + name + ".fbx";
    writeText(path, text);
    return path;
}

// Each texture keeps the name it takes from the shared video: a name many
// textures share is charged once for each of them, and a file whose copies
// do not fit is refused for its textures.
TEST(ImportCost, TexturesSharingAVideoAreEachChargedItsName)
{
    const std::string longName = "Textures/" + std::string(100000, 'v') + ".png";
    const std::string one = sharedVideoFile(1, longName, "video_one");
    const std::string three = sharedVideoFile(3, longName, "video_three");
    const Built oneBuilt = build(one);
    const Built threeBuilt = build(three);
    ASSERT_TRUE(oneBuilt.ok) << oneBuilt.error;
    ASSERT_TRUE(threeBuilt.ok) << threeBuilt.error;
    ASSERT_GT(threeBuilt.taken, oneBuilt.taken);
    EXPECT_GE(threeBuilt.taken - oneBuilt.taken, 2 * longName.size());
    EXPECT_LT(threeBuilt.taken - oneBuilt.taken, 2 * longName.size() + 65536);

    const std::size_t budget = threeBuilt.taken - longName.size() / 2;
    const Built refused = build(three, budget);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "The textures of " + three + " would take more than the " +
                                 std::to_string(budget >> 20) +
                                 " MB left of the 300 MB the level files may take together (at the node \"N\")");
}

// A stack's name is copied twice, into the scene and into the game's list of
// stacks: each copy is charged. Against a file that gives the long name to
// a layer instead (kept by ufbx, never copied by the kit), the difference is
// what the kit copies.
TEST(ImportCost, StackNamesAreChargedForBothCopies)
{
    auto file = [](const std::string& stack, const std::string& layer, const std::string& name) {
        std::string text = kHeader;
        text += "Objects:  {\n\tModel: 1, \"Model::N\", \"Null\" {\n\t}\n"
                "\tAnimationStack: 10, \"AnimStack::" + stack + "\", \"\" {\n\t}\n"
                "\tAnimationLayer: 11, \"AnimLayer::" + layer + "\", \"\" {\n\t}\n}\n"
                "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",11,10\n}\n";
        const std::string path = scratchDir() + "/" + name + ".fbx";
        writeText(path, text);
        return path;
    };
    const std::string longName(50000, 's'), shortName = "s";
    const Built stackLong = build(file(longName, shortName, "stack_long"));
    const Built layerLong = build(file(shortName, longName, "layer_long"));
    ASSERT_TRUE(stackLong.ok) << stackLong.error;
    ASSERT_TRUE(layerLong.ok) << layerLong.error;
    EXPECT_EQ(stackLong.taken - layerLong.taken, 2 * (longName.size() - shortName.size()));
}

// The class templates are indexed by name: each material takes its own
// class's template, and of two entries of one name the first.
TEST(ImportCost, TemplateValuesComeFromTheMaterialsClassFirstEntryFirst)
{
    std::string text = kHeader;
    text += "Definitions:  {\n\tVersion: 100\n\tCount: 1\n\tObjectType: \"Material\" {\n\t\tCount: 3\n"
            "\t\tPropertyTemplate: \"FbxSurfacePhong\" {\n\t\t\tProperties70:  {\n"
            "\t\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.1,0.2,0.3\n"
            "\t\t\t}\n\t\t}\n"
            "\t\tPropertyTemplate: \"FbxSurfaceLambert\" {\n\t\t\tProperties70:  {\n"
            "\t\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.4,0.5,0.6\n"
            "\t\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.9,0.9,0.9\n"
            "\t\t\t\tP: \"AmbientColor\", \"Color\", \"\", \"A\",0.7,0.7,0.7\n"
            "\t\t\t}\n\t\t}\n\t}\n}\n";
    text += "Objects:  {\n";
    const char* shading[3] = {"lambert", "lambert", "phong"};
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        text += "\tModel: " + n + ", \"Model::N" + n + "\", \"Null\" {\n\t}\n\tMaterial: " + std::to_string(10 + i) +
                ", \"Material::M" + n + "\", \"\" {\n\t\tShadingModel: \"" + shading[i - 1] + "\"\n\t}\n";
    }
    text += "}\nConnections:  {\n";
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        text += "\tC: \"OO\"," + n + ",0\n\tC: \"OO\"," + std::to_string(10 + i) + "," + n + "\n";
    }
    text += "}\n";
    const std::string path = scratchDir() + "/two_templates.fbx";
    writeText(path, text);

    std::string error;
    KFbxScene* scene = kitImport(path, &error);
    ASSERT_NE(scene, nullptr) << error;
    struct Expected {
        const char* node;
        const char* shading;
        double diffuse[3];
        double ambient[3];
    };
    const Expected expected[] = {
        {"N1", "Lambert", {0.4, 0.5, 0.6}, {0.7, 0.7, 0.7}},
        {"N2", "Lambert", {0.4, 0.5, 0.6}, {0.7, 0.7, 0.7}},
        // The Phong template gives no ambient colour: the format's default.
        {"N3", "Phong", {0.1, 0.2, 0.3}, {0.2, 0.2, 0.2}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.node);
        KFbxNode* node = findNode(scene->GetRootNode(), e.node);
        ASSERT_NE(node, nullptr);
        const auto* material = KFbxCast<KFbxSurfaceMaterial>(node->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0));
        ASSERT_NE(material, nullptr);
        EXPECT_TRUE(material->FindProperty("ShadingModel").StringIs(e.shading));
        double diffuse[3], ambient[3];
        material->FindProperty("DiffuseColor").GetDouble3(diffuse);
        material->FindProperty("AmbientColor").GetDouble3(ambient);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(diffuse[k], e.diffuse[k]);
            EXPECT_DOUBLE_EQ(ambient[k], e.ambient[k]);
        }
    }
}

// A material linked under many names keeps one entry for each name.
TEST(ImportCost, PropertyFoundAmongManyNames)
{
    KFbxSurfaceMaterial material("M");
    KFbxTexture texture("T");
    constexpr int kNames = 5000;
    for (int i = 0; i < kNames; ++i) material.property("P" + std::to_string(i)).sources.push_back(&texture);
    material.property("P17").stringValue = "seventeen";
    for (int i : {0, 17, kNames - 1}) {
        const KFbxProperty found = material.FindProperty(("P" + std::to_string(i)).c_str());
        ASSERT_TRUE(found.IsValid());
        EXPECT_EQ(found.GetSrcObjectCount(KFbxTexture::ClassId), 1);
    }
    EXPECT_TRUE(material.FindProperty("P17").StringIs("seventeen"));
    EXPECT_FALSE(material.FindProperty("P5000").IsValid());
    EXPECT_FALSE(material.FindProperty("P").IsValid());
    EXPECT_FALSE(material.FindProperty(nullptr).IsValid());
}

// Sources taken in turn go on from the last one found; any other order, or
// another class, starts afresh and finds the same objects.
TEST(ImportCost, PropertySourcesInAnyOrder)
{
    KFbxSurfaceMaterial material("M");
    KFbxTexture t0("t0"), t1("t1"), t2("t2");
    KFbxAnimStack stack("s");
    KFbxPropertyData& data = material.property("DiffuseColor");
    data.sources = {&stack, &t0, nullptr, &t1, &stack, &t2};
    const KFbxProperty p = material.FindProperty("DiffuseColor");
    struct Ask {
        KFbxClassId classId;
        int index;
        const KFbxObject* expected;
    };
    const Ask asks[] = {
        {KFbxClassId::Texture, 0, &t0},    {KFbxClassId::Texture, 1, &t1},   {KFbxClassId::Texture, 2, &t2},
        {KFbxClassId::Texture, 3, nullptr}, {KFbxClassId::Texture, 1, &t1},   {KFbxClassId::Object, 2, &t1},
        {KFbxClassId::Texture, 2, &t2},    {KFbxClassId::Object, 3, &stack}, {KFbxClassId::Object, 4, &t2},
        {KFbxClassId::AnimStack, 1, &stack}, {KFbxClassId::Texture, 0, &t0}, {KFbxClassId::Texture, -1, nullptr},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(std::to_string(static_cast<int>(a.classId)) + "/" + std::to_string(a.index));
        EXPECT_EQ(p.GetSrcObject(a.classId, a.index), a.expected);
    }
}

// Stacks and takes of one name: the first from the index asked for, also
// after the lists change and after the scene is emptied.
TEST(ImportCost, StacksAndTakesFoundByName)
{
    KFbxScene scene("");
    auto stack = [&](const char* name) {
        auto* made = scene.make<KFbxAnimStack>(name);
        scene.animStacks.push_back(made);
        return made;
    };
    KFbxAnimStack* a0 = stack("A");
    stack("B");
    KFbxAnimStack* a2 = stack("A");
    EXPECT_EQ(scene.FindSrcObject(KFbxAnimStack::ClassId, "A"), a0);
    EXPECT_EQ(scene.FindSrcObject(KFbxAnimStack::ClassId, "A", 1), a2);
    EXPECT_EQ(scene.FindSrcObject(KFbxAnimStack::ClassId, "A", -4), a0);
    EXPECT_EQ(scene.FindSrcObject(KFbxAnimStack::ClassId, "A", 3), nullptr);
    EXPECT_EQ(scene.FindSrcObject(KFbxAnimStack::ClassId, "C"), nullptr);
    EXPECT_EQ(scene.FindSrcObject(KFbxClassId::Texture, "A"), nullptr);
    KFbxAnimStack* c3 = stack("C");
    EXPECT_EQ(scene.FindSrcObject(KFbxAnimStack::ClassId, "C"), c3);

    KFbxTakeInfo take;
    for (const char* name : {"A", "B", "A"}) {
        take.mName = KString(name);
        scene.takeInfos.push_back(take);
    }
    EXPECT_EQ(scene.GetTakeInfo(KString("A")), &scene.takeInfos[0]);
    EXPECT_EQ(scene.GetTakeInfo(KString("B")), &scene.takeInfos[1]);
    EXPECT_EQ(scene.GetTakeInfo(KString("C")), nullptr);
    take.mName = KString("C");
    scene.takeInfos.push_back(take);
    EXPECT_EQ(scene.GetTakeInfo(KString("C")), &scene.takeInfos[3]);

    scene.Clear();
    EXPECT_EQ(scene.FindSrcObject(KFbxAnimStack::ClassId, "A"), nullptr);
    EXPECT_EQ(scene.GetTakeInfo(KString("A")), nullptr);
    KFbxAnimStack* again = stack("A");
    EXPECT_EQ(scene.FindSrcObject(KFbxAnimStack::ClassId, "A"), again);
}

// A mesh of `polygons` convex polygons of `corners` corners each, over one
// ring of control points.
fbxw::Mesh rings(const std::string& name, int polygons, int corners)
{
    fbxw::Mesh mesh;
    mesh.name = name;
    std::vector<int> ring;
    for (int i = 0; i < corners; ++i) {
        const double angle = 6.283185307179586 * i / corners;
        mesh.controlPoints.push_back({std::cos(angle), 0.0, -std::sin(angle)});
        ring.push_back(i);
    }
    mesh.polygons.assign(static_cast<std::size_t>(polygons), ring);
    mesh.normals.assign(static_cast<std::size_t>(polygons) * corners, glm::dvec3(0, 1, 0));
    return mesh;
}

// The squares of the corners of polygons of more than four corners add up
// over the file, each mesh once however many nodes hold it. Polygons of
// 10,000 corners: ten of them are the limit.
TEST(ImportCost, EarClippingBoundOverTheFile)
{
    struct Case {
        const char* name;
        std::vector<int> meshes;  // polygons of each mesh
        int nodesOfFirst;         // nodes holding the first mesh
        const char* refusedAt;    // null when it imports
    };
    const Case cases[] = {
        {"at_the_limit", {10}, 1, nullptr},
        {"one_past", {11}, 1, "N1"},
        {"shared_mesh_counted_once", {6}, 2, nullptr},
        {"two_meshes_add_up", {6, 6}, 1, "N2"},
        {"quads_are_not_counted", {10, 0}, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fbxw::Scene scene;
        const int grey = scene.addMaterial(fbxw::Material::lambert("Grey", {0, 0, 0}, {0.5, 0.5, 0.5}));
        int node = 0;
        for (std::size_t m = 0; m < c.meshes.size(); ++m) {
            const bool quads = c.meshes[m] == 0;
            const int mesh = scene.addMesh(rings("R" + std::to_string(m), quads ? 1000 : c.meshes[m], quads ? 4 : 10000));
            for (int k = 0; k < (m == 0 ? c.nodesOfFirst : 1); ++k) scene.addNode("N" + std::to_string(++node), -1, mesh, grey);
        }
        const std::string path = writeScratchScene(scene, c.name);
        const Built built = build(path);
        if (!c.refusedAt) {
            EXPECT_TRUE(built.ok) << built.error;
            continue;
        }
        EXPECT_FALSE(built.ok);
        EXPECT_EQ(built.error, "The polygons of " + path +
                                   " have more corners than a level file may have: the squares of the corners of "
                                   "those of more than 4 add up to more than 1000000000 (at the node \"" +
                                   c.refusedAt + "\")");
    }
}

}  // namespace
