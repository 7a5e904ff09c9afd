// The level files' memory budget: what an import charges (every node that
// holds a mesh at the cost of the mesh the game builds for it, every node,
// material and texture), measured against what the kit's scene holds, which
// node tips a file over, and the budget shared by the scenes imported under
// one manager.
#include "scene/FbxKit.h"
#include "scene/FbxSceneBuilder.h"
#include "scene/LevelLimits.h"
#include "scene/SceneFile.h"
#include "tests/LiveBytes.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

using fbxscene::kLevelsMemoryBudget;
using fbxscene::meshNodeCost;

// Big enough that a mesh node's cost stands well above what ufbx keeps for a
// node, small enough to write and read at once.
constexpr int kTriangles = 2000;
constexpr std::size_t kCorners = 3 * kTriangles;

fbxw::Mesh strip(const std::string& name)
{
    fbxw::Mesh mesh;
    mesh.name = name;
    for (int i = 0; i < kTriangles; ++i) {
        const int first = static_cast<int>(mesh.controlPoints.size());
        mesh.controlPoints.insert(mesh.controlPoints.end(), {{i, 0, 0}, {i + 1, 0, 0}, {i, 1, 0}});
        mesh.polygons.push_back({first, first + 1, first + 2});
    }
    mesh.normals.assign(kCorners, glm::dvec3(0, 0, 1));
    return mesh;
}

// One mesh held by the nodes N1 .. N<holders>, side by side below the root.
std::string sharedMeshFile(int holders)
{
    fbxw::Scene scene;
    const int mesh = scene.addMesh(strip("Strip"));
    const int grey = scene.addMaterial(fbxw::Material::lambert("Grey", {0, 0, 0}, {0.5, 0.5, 0.5}));
    for (int i = 1; i <= holders; ++i) scene.addNode("N" + std::to_string(i), -1, mesh, grey);
    return writeScratchScene(scene, "shared_mesh_" + std::to_string(holders));
}

struct Built {
    bool ok = false;
    std::string error;
    std::size_t taken = 0;
    int children = 0;
};

// The file built into a scene of no manager, with that much of the budget
// left: the other levels hold the rest.
Built build(const std::string& path, std::size_t budget)
{
    SceneMemory memory;
    SceneMemoryShare otherLevels(memory);
    EXPECT_TRUE(otherLevels.take(kLevelsMemoryBudget - budget));
    Built built;
    {
        KFbxScene scene("");
        built.ok = fbxscene::buildScene(scene, path, fbxscene::ImportSwitches(), memory, built.error);
        built.taken = scene.memory().bytes();
        built.children = scene.GetRootNode()->GetChildCount();
        // What the scene holds is all the build took.
        EXPECT_EQ(memory.left(), budget - built.taken);
    }
    EXPECT_EQ(memory.left(), budget);
    return built;
}

std::string refusal(const char* what, const std::string& path, std::size_t budget, const char* node)
{
    return std::string("The ") + what + " of " + path + " would take more than the " +
           std::to_string(budget >> 20) + " MB left of the 300 MB the level files may take together (at the node \"" +
           node + "\")";
}

// The game builds a mesh for every node that holds one, so a mesh on three
// nodes costs three times what it costs on one.
TEST(LevelMemory, MeshSharedByNodesIsChargedForEachNode)
{
    const std::string onePath = sharedMeshFile(1);
    const std::string threePath = sharedMeshFile(3);
    const Built one = build(onePath, kLevelsMemoryBudget);
    const Built three = build(threePath, kLevelsMemoryBudget);
    ASSERT_TRUE(one.ok) << one.error;
    ASSERT_TRUE(three.ok) << three.error;
    const std::size_t node = meshNodeCost(kCorners);
    ASSERT_GT(three.taken, one.taken);
    EXPECT_GE(three.taken - one.taken, 2 * node);
    EXPECT_LT(three.taken - one.taken, 3 * node);

    // A budget that holds the three-node file up to its third mesh node.
    const std::size_t budget = three.taken - node / 2;
    ASSERT_GE(budget >> 20, 1u);
    const Built fits = build(onePath, budget);
    EXPECT_TRUE(fits.ok) << fits.error;
    EXPECT_EQ(fits.taken, one.taken);
    const Built refused = build(threePath, budget);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, refusal("meshes", threePath, budget, "N3"));
    // Nothing of a refused file stays in the scene or its charge.
    EXPECT_EQ(refused.taken, 0u);
    EXPECT_EQ(refused.children, 0);
}

// Nodes, materials and textures have their cost too; the message names the
// kind of thing the file was building when the budget ran out.
TEST(LevelMemory, RefusalNamesWhatTippedTheBudget)
{
    struct Case {
        const char* name;
        std::function<void(fbxw::Scene&, int)> addNode;  // adds node N<i>
        std::size_t lastCharge;
        const char* what;
    };
    // Only the textures' names are read.
    auto texture = [](int i) { return scratchDir() + "/unread" + std::to_string(i) + ".png"; };
    const Case cases[] = {
        {"empty_nodes", [](fbxw::Scene& s, int i) { s.addNode("N" + std::to_string(i)); }, fbxscene::kObjectCost,
         "nodes"},
        {"material_each",
         [](fbxw::Scene& s, int i) {
             const std::string name = "M" + std::to_string(i);
             s.addNode("N" + std::to_string(i), -1, -1, s.addMaterial(fbxw::Material::lambert(name, {0, 0, 0}, {1, 1, 1})));
         },
         fbxscene::kObjectCost, "materials"},
        // The third material's texture is the last thing charged.
        {"texture_each",
         [texture](fbxw::Scene& s, int i) {
             const std::string name = "M" + std::to_string(i);
             s.addNode("N" + std::to_string(i), -1, -1,
                       s.addMaterial(fbxw::Material::lambert(name, {0, 0, 0}, {1, 1, 1}, texture(i))));
         },
         fbxscene::kObjectCost, "textures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fbxw::Scene scene;
        for (int i = 1; i <= 3; ++i) c.addNode(scene, i);
        const std::string path = writeScratchScene(scene, c.name);
        const Built whole = build(path, kLevelsMemoryBudget);
        ASSERT_TRUE(whole.ok) << whole.error;
        EXPECT_EQ(whole.children, 3);
        const std::size_t budget = whole.taken - c.lastCharge / 2;
        EXPECT_TRUE(build(path, whole.taken).ok);
        const Built refused = build(path, budget);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, refusal(c.what, path, budget, "N3"));
        EXPECT_EQ(refused.taken, 0u);
    }
}

// ---- What is charged, against what the kit holds ----

// What an import charged beyond what ufbx keeps of the file, and what the
// kit's scene holds of the process's heap once every node's place has been
// worked out for a frame (the node's charge holds the evaluator's answer).
struct Held {
    long long charged = 0;
    long long measured = 0;
};

void workOut(KFbxAnimEvaluator& evaluator, KFbxNode* node)
{
    evaluator.GetNodeGlobalTransform(node, KTime(0));
    for (int i = 0; i < node->GetChildCount(); ++i) workOut(evaluator, node->GetChild(i));
}

Held held(const std::string& path, const fbxscene::ImportSwitches& switches = fbxscene::ImportSwitches())
{
    SceneMemory memory;
    KFbxScene scene("");
    const long long before = livebytes::now();
    std::string error;
    EXPECT_TRUE(fbxscene::buildScene(scene, path, switches, memory, error)) << error;
    KFbxAnimEvaluator* evaluator = scene.GetEvaluator();
    if (!scene.animStacks.empty()) evaluator->SetContext(scene.animStacks.front());
    workOut(*evaluator, scene.GetRootNode());
    Held result;
    result.measured = livebytes::now() - before;
    result.charged = static_cast<long long>(scene.memory().bytes()) -
                     static_cast<long long>(scene.file->scene().metadata.result_memory_used);
    return result;
}

// Names longer than a string keeps in place, as modelling tools write them.
std::string longName(const char* kind, int i)
{
    const std::string number = std::to_string(i);
    return kind + std::string(20 - std::strlen(kind) - number.size(), '_') + number;
}

// <count> nodes below the root, each with a material of its own when
// `shading` is given, textured when `textured`.
std::string nodesFile(int count, const char* shading, bool textured)
{
    fbxw::Scene scene;
    for (int i = 0; i < count; ++i) {
        int material = -1;
        if (shading) {
            const std::string texture = textured ? scratchDir() + "/" + longName("Texture", i) + ".png" : "";
            const std::string name = longName("Material", i);
            material = scene.addMaterial(std::string(shading) == "phong"
                                             ? fbxw::Material::phong(name, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 20, texture)
                                             : fbxw::Material::lambert(name, {0, 0, 0}, {1, 1, 1}, texture));
        }
        scene.addNode(longName("Node", i), -1, -1, material);
    }
    return writeScratchScene(scene, std::string("nodes_") + (shading ? shading : "") + (textured ? "_textured_" : "_") +
                                        std::to_string(count));
}

const char* const kHeader = "; FBX 7.4.0 project file\n"
                            "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n";

// A node with a material whose one texture is linked under the property
// names P0 .. P<count - 1>, each an entry of its own.
std::string linksFile(int count)
{
    std::string text = kHeader;
    text += "Objects:  {\n\tModel: 1, \"Model::N\", \"Null\" {\n\t}\n"
            "\tMaterial: 2, \"Material::M\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n"
            "\tTexture: 3, \"Texture::T\", \"\" {\n\t\tFileName: \"t.png\"\n\t\tRelativeFilename: \"t.png\"\n\t}\n}\n"
            "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",2,1\n";
    for (int i = 0; i < count; ++i) text += "\tC: \"OP\",3,2, \"P" + std::to_string(i) + "\"\n";
    text += "}\n";
    const std::string path = scratchDir() + "/links_" + std::to_string(count) + ".fbx";
    writeText(path, text);
    return path;
}

// The names of a file of one node, its material with a texture, a stack
// with its layer and a take, and the document's active stack name.
struct Names {
    std::string node = "N", material = "M", texture = "T", textureFile = "/t.png", stack = "S", take = "S",
                active = "S";
};

std::string namesFile(const Names& n, const std::string& name)
{
    std::string text = kHeader;
    text += "Documents:  {\n\tCount: 1\n\tDocument: 1000, \"Scene\", \"Scene\" {\n\t\tProperties70:  {\n"
            "\t\t\tP: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"" + n.active + "\"\n"
            "\t\t}\n\t\tRootNode: 0\n\t}\n}\n";
    text += "Objects:  {\n\tModel: 1, \"Model::" + n.node + "\", \"Null\" {\n\t}\n"
            "\tMaterial: 2, \"Material::" + n.material + "\", \"\" {\n\t\tShadingModel: \"lambert\"\n\t}\n"
            "\tTexture: 3, \"Texture::" + n.texture + "\", \"\" {\n\t\tFileName: \"" + n.textureFile + "\"\n"
            "\t\tRelativeFilename: \"" + n.textureFile + "\"\n\t}\n"
            "\tAnimationStack: 10, \"AnimStack::" + n.stack + "\", \"\" {\n\t}\n"
            "\tAnimationLayer: 11, \"AnimLayer::L\", \"\" {\n\t}\n}\n"
            "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",2,1\n\tC: \"OP\",3,2, \"DiffuseColor\"\n"
            "\tC: \"OO\",11,10\n}\n";
    text += "Takes:  {\n\tCurrent: \"\"\n\tTake: \"" + n.take + "\" {\n\t\tLocalTime: 0,46186158000\n\t}\n}\n";
    const std::string path = scratchDir() + "/" + name + ".fbx";
    writeText(path, text);
    return path;
}

// The file whose one name is `bytes` long (a file name from the root) as held.
Held withName(std::string Names::*which, std::size_t bytes)
{
    Names names;
    names.*which = (which == &Names::textureFile ? "/" : "") + std::string(bytes, 'n');
    return held(namesFile(names, "name_" + std::to_string(bytes)));
}

// Each thing the import charges covers what the kit holds for it: imports
// that differ by `count` of them (in the file, or in the import switches)
// differ by at least as much charged as held. And not wildly more: at most
// twice what is held, and the cost of an object more for each object (one
// cost stands for every kind of object, so the smaller kinds are charged
// several times what they hold; a name's bytes and a link have no such
// slack). A stack's name is charged twice, for the game's own copy, which
// is made later.
TEST(LevelMemory, WhatIsChargedCoversWhatTheKitHolds)
{
    fbxscene::ImportSwitches materialsOnly, none;
    materialsOnly.textures = false;
    none.materials = none.textures = false;
    constexpr int kMega = 1 << 20;
    struct Case {
        const char* thing;
        std::function<Held()> fewer, more;
        int count;    // of the thing, between the two
        int objects;  // kit objects of each thing
    };
    const Case cases[] = {
        {"a node", [] { return held(nodesFile(100, nullptr, false)); },
         [] { return held(nodesFile(200, nullptr, false)); }, 100, 1},
        {"a Lambert material", [&] { return held(nodesFile(100, "lambert", false), none); },
         [&] { return held(nodesFile(100, "lambert", false), materialsOnly); }, 100, 1},
        {"a Phong material", [&] { return held(nodesFile(100, "phong", false), none); },
         [&] { return held(nodesFile(100, "phong", false), materialsOnly); }, 100, 1},
        // Linked under "DiffuseColor", an entry the material has already.
        {"a texture with its link", [&] { return held(nodesFile(100, "lambert", true), materialsOnly); },
         [] { return held(nodesFile(100, "lambert", true)); }, 100, 1},
        {"a texture's link under a name of its own", [] { return held(linksFile(1000)); },
         [] { return held(linksFile(2000)); }, 1000, 0},
        {"a byte of a node's name", [] { return withName(&Names::node, kMega); },
         [] { return withName(&Names::node, 2 * kMega); }, kMega, 0},
        {"a byte of a material's name", [] { return withName(&Names::material, kMega); },
         [] { return withName(&Names::material, 2 * kMega); }, kMega, 0},
        {"a byte of a texture's name", [] { return withName(&Names::texture, kMega); },
         [] { return withName(&Names::texture, 2 * kMega); }, kMega, 0},
        {"a byte of a texture's file name", [] { return withName(&Names::textureFile, kMega); },
         [] { return withName(&Names::textureFile, 2 * kMega); }, kMega, 0},
        {"a byte of a stack's name", [] { return withName(&Names::stack, kMega); },
         [] { return withName(&Names::stack, 2 * kMega); }, kMega, 0},
        {"a byte of a take's name", [] { return withName(&Names::take, kMega); },
         [] { return withName(&Names::take, 2 * kMega); }, kMega, 0},
        {"a byte of the active stack's name", [] { return withName(&Names::active, kMega); },
         [] { return withName(&Names::active, 2 * kMega); }, kMega, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thing);
        const Held fewer = c.fewer(), more = c.more();
        const long long charged = more.charged - fewer.charged;
        const long long measured = more.measured - fewer.measured;
        std::cout << c.thing << ": " << double(measured) / c.count << " bytes held, " << double(charged) / c.count
                  << " charged" << std::endl;
        ASSERT_GT(measured, 0);
        EXPECT_GE(charged, measured);
        EXPECT_LE(charged, 2 * measured + static_cast<long long>(c.count) * c.objects *
                                              static_cast<long long>(fbxscene::kObjectCost));
    }
}

// A link is charged at a cost that holds what a link under a name of its
// own measures.
TEST(LevelMemory, ALinksCostHoldsWhatALinkMeasures)
{
    const Held fewer = held(linksFile(1000)), more = held(linksFile(2000));
    EXPECT_LE((more.measured - fewer.measured) / 1000, static_cast<long long>(fbxscene::kPropertyLinkCost));
}

// ufbx reads a memory limit of 0 as none, so with nothing left a file is
// refused before ufbx reads it: a file of no nodes would otherwise parse
// without a limit and be taken with nothing charged but what ufbx holds, and
// a file that is no FBX would get ufbx's reason instead of the budget's.
TEST(LevelMemory, NothingLeftRefusesTheFileBeforeItIsRead)
{
    fbxw::Scene scene;
    scene.addMaterial(fbxw::Material::lambert("Unused", {0, 0, 0}, {1, 1, 1}));
    const std::string noNodes = writeScratchScene(scene, "no_nodes");
    const std::string noFbx = scratchDir() + "/no_fbx.fbx";
    writeText(noFbx, "this is no scene file\n");
    const Built whole = build(noNodes, kLevelsMemoryBudget);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.children, 0);
    ASSERT_GT(whole.taken, 0u);
    // With room, ufbx's own reason.
    const Built read = build(noFbx, kLevelsMemoryBudget);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error.find("Reading "), std::string::npos) << read.error;

    for (const std::string& path : {noNodes, noFbx}) {
        SCOPED_TRACE(path);
        const Built refused = build(path, 0);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error,
                  "Reading " + path + " would take more than the 0 MB left of the 300 MB the level files may take together");
        EXPECT_EQ(refused.taken, 0u);
    }
}

// A share is handed over by moving: the bytes go back once, from where they
// ended up, and a share that takes the place of another gives that one's back.
TEST(LevelMemory, ShareHandedOverGivesBackOnce)
{
    SceneMemory memory;
    {
        SceneMemoryShare first(memory);
        ASSERT_TRUE(first.take(1000));
        SceneMemoryShare second(std::move(first));
        EXPECT_EQ(first.bytes(), 0u);
        EXPECT_EQ(first.memory(), nullptr);
        EXPECT_EQ(second.bytes(), 1000u);
        EXPECT_EQ(memory.left(), kLevelsMemoryBudget - 1000);

        SceneMemoryShare third(memory);
        ASSERT_TRUE(third.take(10));
        third = std::move(second);
        EXPECT_EQ(third.bytes(), 1000u);
        EXPECT_EQ(memory.left(), kLevelsMemoryBudget - 1000);

        // More than is left: nothing is taken.
        EXPECT_FALSE(third.take(memory.left() + 1));
        EXPECT_EQ(third.bytes(), 1000u);
        third.giveBack();
        EXPECT_EQ(memory.left(), kLevelsMemoryBudget);
        EXPECT_FALSE(third.take(1));
    }
    EXPECT_EQ(memory.left(), kLevelsMemoryBudget);
}

// A budget that no longer adds up ends the process with the reason, instead
// of being clamped back into range.
TEST(LevelMemoryDeathTest, AccountingMistakeEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SceneMemory memory;
            SceneMemoryShare share(memory);
            share.take(100);
            memory.giveBack(101);
        },
        "Scene memory accounting: 101 bytes given back, but the shares hold only 100");
    // A scene kept past its manager would give its share back into freed memory.
    EXPECT_DEATH(
        {
            auto memory = std::make_unique<SceneMemory>();
            SceneMemoryShare share(*memory);
            share.take(100);
            memory.reset();
        },
        "Scene memory accounting: shares still hold 100 bytes when the scene memory goes");
}

KFbxScene* import(KFbxSdkManager* manager, const std::string& path, KFbxScene* into, std::string& error)
{
    KFbxScene* scene = into ? into : KFbxScene::Create(manager, "");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    const bool ok = importer->Initialize(path.c_str(), -1, manager->GetIOSettings()) && importer->Import(scene, false);
    error = importer->GetLastErrorString();
    importer->Destroy(false, false);
    return ok ? scene : nullptr;
}

// The game holds its levels together: each import under a manager takes from
// what the ones before it left, and a scene emptied or destroyed gives its
// share back.
TEST(LevelMemory, ScenesUnderOneManagerShareTheBudget)
{
    const std::string first = sharedMeshFile(1);
    const std::string second = sharedMeshFile(3);
    const std::size_t firstTaken = build(first, kLevelsMemoryBudget).taken;
    const std::size_t secondTaken = build(second, kLevelsMemoryBudget).taken;
    ASSERT_GT(firstTaken, 0u);
    ASSERT_GT(secondTaken, firstTaken);

    KFbxSdkManager* manager = KFbxSdkManager::Create();
    const std::unique_ptr<KFbxSdkManager> owned(manager);
    manager->SetIOSettings(KFbxIOSettings::Create(manager, "IOSRoot"));
    EXPECT_EQ(manager->GetSceneMemoryLeft(), kLevelsMemoryBudget);
    // Other levels hold all but room for the first file and most of the second.
    const std::size_t room = firstTaken + secondTaken - meshNodeCost(kCorners) / 2;
    SceneMemoryShare otherLevels(manager->sceneMemory());
    ASSERT_TRUE(otherLevels.take(kLevelsMemoryBudget - room));

    std::string error;
    KFbxScene* a = import(manager, first, nullptr, error);
    ASSERT_NE(a, nullptr) << error;
    EXPECT_EQ(a->memory().bytes(), firstTaken);
    EXPECT_EQ(manager->GetSceneMemoryLeft(), room - firstTaken);

    EXPECT_EQ(import(manager, second, nullptr, error), nullptr);
    EXPECT_EQ(error, refusal("meshes", second, room - firstTaken, "N3"));
    EXPECT_EQ(manager->GetSceneMemoryLeft(), room - firstTaken);

    a->Clear();
    EXPECT_EQ(a->memory().bytes(), 0u);
    EXPECT_EQ(manager->GetSceneMemoryLeft(), room);
    KFbxScene* b = import(manager, second, nullptr, error);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_EQ(manager->GetSceneMemoryLeft(), room - secondTaken);

    // Read again into the same scene, the file may use what the scene held:
    // it fits, and is charged once.
    ASSERT_LT(room - secondTaken, secondTaken);
    EXPECT_EQ(import(manager, second, b, error), b) << error;
    EXPECT_EQ(manager->GetSceneMemoryLeft(), room - secondTaken);
    // So it does with nothing else left.
    {
        SceneMemoryShare rest(manager->sceneMemory());
        ASSERT_TRUE(rest.take(room - secondTaken));
        EXPECT_EQ(import(manager, second, b, error), b) << error;
        EXPECT_EQ(manager->GetSceneMemoryLeft(), 0u);
    }

    manager->destroyObject(b);
    EXPECT_EQ(manager->GetSceneMemoryLeft(), room);

    // Once the other levels hold it all, the next file is refused unread.
    ASSERT_TRUE(otherLevels.take(room));
    EXPECT_EQ(import(manager, first, nullptr, error), nullptr);
    EXPECT_EQ(error, "Reading " + first + " would take more than the 0 MB left of the 300 MB the level files may take together");
}

}  // namespace
