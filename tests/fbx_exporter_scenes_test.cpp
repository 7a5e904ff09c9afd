// Scenes as modelling tools write them, in the ASCII and both binary forms:
// transform chains with pivots, offsets, pre/post-rotation, rotation orders,
// inherit types and geometric transforms; several animation stacks and the
// active one; take and timeline spans; texture file names as found after the
// import, and embedded textures; raw material colours; materials in link
// order; scenes without meshes. Expected values are worked out by hand from
// the format's rules (comments give the working).
#include "scene/FbxKit.h"
#include "scene/SceneModel.h"
#include "tests/GlTestContext.h"
#include "tests/ScratchFiles.h"
#include "tools/FbxAsciiWriter.h"
#include "tools/FbxBinaryWriter.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

enum class Form { Ascii, Binary74, Binary75Packed };

std::string formName(Form form)
{
    switch (form) {
    case Form::Ascii: return "ascii";
    case Form::Binary74: return "binary74";
    default: return "binary75packed";
    }
}

KFbxSdkManager* manager()
{
    static KFbxSdkManager* made = [] {
        KFbxSdkManager* m = KFbxSdkManager::Create();
        m->SetIOSettings(KFbxIOSettings::Create(m, "IOSRoot"));
        return m;
    }();
    return made;
}

// The folder of one form's fixtures (relative texture names start there).
std::string formDir(Form form)
{
    const std::string dir = scratchDir() + "/" + formName(form);
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::string writeScene(const fbxw::Scene& scene, const std::string& name, Form form)
{
    const std::string ascii = formDir(form) + "/" + name + ".ascii.fbx";
    std::string error;
    EXPECT_TRUE(fbxw::writeFbxAscii(scene, ascii, &error)) << error;
    if (form == Form::Ascii) return ascii;
    const std::string binary = formDir(form) + "/" + name + ".fbx";
    fbxw::BinaryOptions options;
    options.version = form == Form::Binary74 ? 7400 : 7500;
    options.compressArrays = form == Form::Binary75Packed;
    EXPECT_TRUE(fbxw::convertToBinary(ascii, binary, options, &error)) << error;
    return binary;
}

KFbxScene* import(const std::string& path, std::string* error = nullptr)
{
    KFbxScene* scene = KFbxScene::Create(manager(), "");
    KFbxImporter* importer = KFbxImporter::Create(manager(), "");
    const bool ok =
        importer->Initialize(path.c_str(), -1, manager()->GetIOSettings()) && importer->Import(scene, false);
    if (error) *error = importer->GetLastErrorString();
    importer->Destroy(false, false);
    return ok ? scene : nullptr;
}

KFbxNode* findNode(KFbxNode* node, const std::string& name)
{
    if (name == node->GetName()) return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (KFbxNode* found = findNode(node->GetChild(i), name)) return found;
    return nullptr;
}

using Vec = std::array<double, 3>;

// Row r of a kit matrix: where the node's axis r goes (r = 3: its origin).
Vec row(const KFbxXMatrix& m, int r)
{
    return {m.Get(r, 0), m.Get(r, 1), m.Get(r, 2)};
}

void expectNear(const Vec& actual, const Vec& expected, const char* what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << ", component " << i;
}

constexpr long long kSecond = 46186158000LL;

// Where a node's axes and origin are: its global transform's rows.
struct Pose {
    const char* node;
    Vec x, y, origin;
};

void expectPoses(KFbxScene* s, const std::vector<Pose>& poses, KTime time = KTime(0))
{
    for (const Pose& p : poses) {
        SCOPED_TRACE(p.node);
        KFbxNode* node = findNode(s->GetRootNode(), p.node);
        ASSERT_NE(node, nullptr);
        const KFbxXMatrix m = s->GetEvaluator()->GetNodeGlobalTransform(node, time);
        expectNear(row(m, 0), p.x, "x axis");
        expectNear(row(m, 1), p.y, "y axis");
        expectNear(row(m, 3), p.origin, "origin");
    }
}

class ExporterScenes : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override { ASSERT_TRUE(GlTestContext::ensure()); }

    // A scene model and what its construction printed; kept for the process.
    SceneModel* model(KFbxScene* scene, std::string* out = nullptr)
    {
        static auto& kept = *new std::vector<SceneModel*>;
        testing::internal::CaptureStdout();
        kept.push_back(new SceneModel(scene));
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        return kept.back();
    }

    int grey(fbxw::Scene& scene)
    {
        return scene.addMaterial(fbxw::Material::lambert("Grey", {0, 0, 0}, {1, 1, 1}));
    }
    int node(fbxw::Scene& scene, const std::string& name, int parent = -1)
    {
        return scene.addNode(name, parent, scene.addMesh(fbxw::makeTriangle(name + "Geo")), grey(scene));
    }
};

TEST_P(ExporterScenes, PivotsAndOffsetsPlaceTheNode)
{
    // T Roff Rp R Rp^-1 Soff Sp S Sp^-1 applied to the origin:
    // Sp^-1 (0,-1,0); S (0,-2,0); Sp (0,-1,0); Soff (0,-1,2); Rp^-1 (-1,-1,2);
    // R = 90 about z, (x,y) -> (-y,x): (1,-1,2); Rp (2,-1,2); Roff (2,4,2); T (12,4,2).
    // Axes: R S, so x -> (0,2,0) and y -> (-2,0,0).
    fbxw::Scene scene;
    const int n = node(scene, "Pivoted");
    fbxw::Node& p = scene.nodes[n];
    p.translation = {10, 0, 0};
    p.rotationOffset = {0, 5, 0};
    p.rotationPivot = {1, 0, 0};
    p.rotation = {0, 0, 90};
    p.scalingOffset = {0, 0, 2};
    p.scalingPivot = {0, 1, 0};
    p.scaling = {2, 2, 2};
    std::string error;
    KFbxScene* s = import(writeScene(scene, "pivots", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    expectPoses(s, {{"Pivoted", {0, 2, 0}, {-2, 0, 0}, {12, 4, 2}}});
}

TEST_P(ExporterScenes, PreAndPostRotationAndRotationOrder)
{
    // Pre-rotation z 90 turns x to y. Post-rotation applies inverted: z -90
    // turns x to -y. Euler (90, 90, 0) in order XYZ is Ry(90) Rx(90): x -> -z,
    // y -> z -> x. In order ZYX it is Rx(90) Ry(90): x -> -z -> y, y -> z.
    // Without RotationActive, neither pre/post-rotation nor the order counts.
    fbxw::Scene scene;
    struct Setup {
        const char* name;
        glm::dvec3 pre, post, rotation;
        int order;
        bool active;
    };
    const Setup setups[] = {
        {"Pre", {0, 0, 90}, {0, 0, 0}, {0, 0, 0}, 0, true},
        {"PreInactive", {0, 0, 90}, {0, 0, 0}, {0, 0, 0}, 0, false},
        {"Post", {0, 0, 0}, {0, 0, 90}, {0, 0, 0}, 0, true},
        {"OrderXYZ", {0, 0, 0}, {0, 0, 0}, {90, 90, 0}, 0, true},
        {"OrderZYX", {0, 0, 0}, {0, 0, 0}, {90, 90, 0}, 5, true},
        {"OrderInactive", {0, 0, 0}, {0, 0, 0}, {90, 90, 0}, 5, false},
    };
    for (const Setup& setup : setups) {
        fbxw::Node& n = scene.nodes[node(scene, setup.name)];
        n.preRotation = setup.pre;
        n.postRotation = setup.post;
        n.rotation = setup.rotation;
        n.rotationOrder = setup.order;
        n.rotationActive = setup.active;
    }
    std::string error;
    KFbxScene* s = import(writeScene(scene, "rotations", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    expectPoses(s, {
                       {"Pre", {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}},
                       {"PreInactive", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
                       {"Post", {0, -1, 0}, {1, 0, 0}, {0, 0, 0}},
                       {"OrderXYZ", {0, 0, -1}, {1, 0, 0}, {0, 0, 0}},
                       {"OrderZYX", {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
                       {"OrderInactive", {0, 0, -1}, {1, 0, 0}, {0, 0, 0}},
                   });
}

TEST_P(ExporterScenes, InheritTypesOfAChildUnderAStretchedParent)
{
    // Parent S (2,1,1); child T (1,0,0), R z 90. The origin is the parent's
    // transform of (1,0,0) = (2,0,0) in every case.
    // RSrs: S Rz: x -> y -> (0,1,0); y -> -x -> (-2,0,0).
    // RrSs: Rz S: x -> (2,0,0) -> (0,2,0); y -> (0,1,0) -> (-1,0,0).
    // Rrs: the parent's own scaling is not passed on: Rz: (0,1,0), (-1,0,0).
    fbxw::Scene scene;
    const char* names[] = {"RrSs", "RSrs", "Rrs"};
    for (int type = 0; type < 3; ++type) {
        const int parent = node(scene, std::string("Parent") + names[type]);
        scene.nodes[parent].scaling = {2, 1, 1};
        const int child = node(scene, names[type], parent);
        scene.nodes[child].translation = {1, 0, 0};
        scene.nodes[child].rotation = {0, 0, 90};
        scene.nodes[child].inheritType = type;
    }
    std::string error;
    KFbxScene* s = import(writeScene(scene, "inherit", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    expectPoses(s, {
                       {"RSrs", {0, 1, 0}, {-2, 0, 0}, {2, 0, 0}},
                       {"RrSs", {0, 2, 0}, {-1, 0, 0}, {2, 0, 0}},
                       {"Rrs", {0, 1, 0}, {-1, 0, 0}, {2, 0, 0}},
                   });
}

TEST_P(ExporterScenes, PropertiesLeftOutComeFromTheTemplate)
{
    // The template gives scaling 2, RotationActive and pre-rotation z 90.
    // "Sparse" writes only its translation: x -> (2,0,0) -> (0,2,0).
    // "Full" writes its own scaling 1 (and RotationActive), keeping the
    // template's pre-rotation: x -> (0,1,0).
    fbxw::Scene scene;
    scene.modelTemplate = {
        "\"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",2,2,2",
        "\"RotationActive\", \"bool\", \"\", \"\",1",
        "\"PreRotation\", \"Vector3D\", \"Vector\", \"\",0,0,90",
    };
    const int sparse = node(scene, "Sparse");
    scene.nodes[sparse].onlyTranslation = true;
    scene.nodes[sparse].translation = {1, 0, 0};
    node(scene, "Full");
    std::string error;
    KFbxScene* s = import(writeScene(scene, "template", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    expectPoses(s, {
                       {"Sparse", {0, 2, 0}, {-2, 0, 0}, {1, 0, 0}},
                       {"Full", {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}},
                   });
}

TEST_P(ExporterScenes, AnimatedNodesWithPivotsAndOffsetsFollowTheirKeys)
{
    // "Swing" turns about its rotation pivot (1,0,0) while it moves along x:
    // origin = T + Rp + R(-Rp). At 1 s: T (5,0,0), R 45: (6 - cos 45, -sin 45, 0);
    // at 2 s: T (10,0,0), R 90: (11,-1,0).
    // "Slide" has a scaling offset (0,3,0): origin T + (0,3,0).
    // "Grow" scales 1 -> 3 over 2 s: at 1 s its x axis is (2,0,0).
    fbxw::Scene scene;
    const int swing = node(scene, "Swing");
    scene.nodes[swing].rotationPivot = {1, 0, 0};
    const int slide = node(scene, "Slide");
    scene.nodes[slide].scalingOffset = {0, 3, 0};
    const int grow = node(scene, "Grow");
    fbxw::AnimStack& take = scene.addAnimStack("Take", 0.0, 2.0);
    take.track(swing).translation = {{0.0, {0, 0, 0}}, {2.0, {10, 0, 0}}};
    take.track(swing).rotation = {{0.0, {0, 0, 0}}, {2.0, {0, 0, 90}}};
    take.track(slide).translation = {{0.0, {0, 0, 0}}, {2.0, {10, 0, 0}}};
    take.track(grow).scaling = {{0.0, {1, 1, 1}}, {2.0, {3, 3, 3}}};
    std::string error;
    KFbxScene* s = import(writeScene(scene, "animated_pivots", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    s->GetEvaluator()->SetContext(KFbxCast<KFbxAnimStack>(s->GetSrcObject(KFbxAnimStack::ClassId, 0)));
    const double h = std::sqrt(0.5);
    expectPoses(s, {{"Swing", {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {"Slide", {1, 0, 0}, {0, 1, 0}, {0, 3, 0}}});
    expectPoses(s,
                {{"Swing", {h, h, 0}, {-h, h, 0}, {6 - h, -h, 0}},
                 {"Slide", {1, 0, 0}, {0, 1, 0}, {5, 3, 0}},
                 {"Grow", {2, 0, 0}, {0, 2, 0}, {0, 0, 0}}},
                KTime(kSecond));
    expectPoses(s, {{"Swing", {0, 1, 0}, {-1, 0, 0}, {11, -1, 0}}}, KTime(2 * kSecond));
}

TEST_P(ExporterScenes, GeometricTransformIsNeitherAppliedNorInherited)
{
    // "Base" at (1,2,3) with a geometric translation, rotation and scaling;
    // its child "Top" 100 above it. Neither matrix nor positions show them.
    fbxw::Scene scene;
    const int base = node(scene, "Base");
    scene.nodes[base].translation = {1, 2, 3};
    scene.nodes[base].geometricTranslation = {10, 0, 0};
    scene.nodes[base].geometricRotation = {0, 0, 45};
    scene.nodes[base].geometricScaling = {3, 3, 3};
    const int top = node(scene, "Top", base);
    scene.nodes[top].translation = {0, 0, 100};
    std::string error;
    KFbxScene* s = import(writeScene(scene, "geometric", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    SceneModel* m = model(s);
    ASSERT_EQ(m->meshes().size(), 2u);
    EXPECT_EQ(m->meshes()[0]->modelMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    EXPECT_EQ(m->meshes()[1]->modelMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 103)));
    EXPECT_EQ(m->meshes()[0]->positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
}

TEST_P(ExporterScenes, TheActiveStackIsTheOneTheDocumentNames)
{
    // "Second" is named active: it is selected, with its take's "LocalTime"
    // (1.5 s to 4 s) as the span, and the meshes start at its pose at 1.5 s.
    fbxw::Scene scene;
    const int n = node(scene, "Mover");
    scene.addAnimStack("First", 0.0, 2.0).track(n).translation = {{0.0, {0, 0, 0}}, {2.0, {2, 0, 0}}};
    scene.addAnimStack("Second", 1.5, 4.0).track(n).translation = {{1.0, {0, 0, 0}}, {3.0, {0, 8, 0}}};
    scene.activeStack = "Second";
    std::string error;
    KFbxScene* s = import(writeScene(scene, "second_active", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    std::string out;
    SceneModel* m = model(s, &out);
    EXPECT_EQ(out, "\n");
    ASSERT_EQ(m->animStackNames.size(), 2u);
    EXPECT_EQ(m->animStackNames[1], KString("Second"));
    ASSERT_NE(m->animStack, nullptr);
    EXPECT_STREQ(m->animStack->GetName(), "Second");
    EXPECT_EQ(m->startTime, KTime(69279237000LL));
    EXPECT_EQ(m->stopTime, KTime(184744632000LL));
    EXPECT_EQ(m->currentTime, m->startTime);
    // At 1.5 s, a quarter of the way from 1 s to 3 s: y = 2.
    ASSERT_EQ(m->meshes().size(), 1u);
    EXPECT_EQ(m->meshes()[0]->modelMatrix[3], glm::vec4(0, 2, 0, 1));
}

TEST_P(ExporterScenes, ActiveNameWithoutAStackOrTakeOrSharedByTwo)
{
    struct Case {
        const char* name;
        const char* active;
        bool twin, take;
        const char* printed;
        long long start, stop;  // ticks
        int selected;           // stack index, -1 none
    };
    const Case cases[] = {
        // No stack of that name: none selected, nothing printed.
        {"no_such_stack", "Missing", false, true, "", 0, 0, -1},
        // Two stacks of the active name: the first, selected twice.
        {"two_of_a_name", "Twin", true, true, "\n\n", 0, 2 * kSecond, 0},
        // No take info: the global settings' span (1 s to 4 s), silently.
        {"no_take_info", "Twin", false, false, "", kSecond, 4 * kSecond, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fbxw::Scene scene;
        const int n = node(scene, "Mover");
        fbxw::AnimStack& first = scene.addAnimStack("Twin", 0.0, 2.0);
        first.hasTake = c.take;
        first.track(n).translation = {{0.0, {0, 0, 0}}, {2.0, {2, 0, 0}}};
        fbxw::AnimStack& second = scene.addAnimStack(c.twin ? "Twin" : "Other", 0.0, 3.0);
        second.track(n).translation = {{0.0, {0, 0, 5}}, {2.0, {0, 2, 5}}};
        scene.activeStack = c.active;
        scene.hasTimeSpan = true;
        scene.timeSpanStart = 1.0;
        scene.timeSpanStop = 4.0;
        std::string error;
        KFbxScene* s = import(writeScene(scene, c.name, GetParam()), &error);
        ASSERT_TRUE(s) << error;
        KTimeSpan timeline;
        s->GetGlobalSettings().GetTimelineDefaultTimeSpan(timeline);
        EXPECT_EQ(timeline.GetStart(), KTime(kSecond));
        EXPECT_EQ(timeline.GetStop(), KTime(184744632000LL));
        std::string out;
        SceneModel* m = model(s, &out);
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(m->startTime, KTime(c.start));
        EXPECT_EQ(m->stopTime, KTime(c.stop));
        EXPECT_EQ(m->animState, 2);
        if (c.selected < 0) {
            EXPECT_EQ(m->animStack, nullptr);
        } else {
            EXPECT_EQ(m->animStack, s->GetSrcObject(KFbxAnimStack::ClassId, c.selected));
        }
    }
}

TEST_P(ExporterScenes, TextureNamesPointAtTheFileFoundAndEmbeddedOnesLoadFromTheScene)
{
    const std::string dir = formDir(GetParam());
    const std::string absolute = scratchDir() + "/absolute_tex.bmp";
    auto red = [](int, int) { return glm::ivec3(255, 0, 0); };
    writeBmp(absolute, 2, 2, red);
    mkdir((dir + "/sub").c_str(), 0755);
    writeBmp(dir + "/sub/relative_tex.bmp", 4, 1, red);
    // The embedded image, 3 x 2, as the file carries it.
    const std::string packedPath = scratchDir() + "/packed_source.bmp";
    writeBmp(packedPath, 3, 2, red);
    const std::string packedText = readText(packedPath);

    struct Case {
        const char* node;
        std::string fileName, relative;
        bool embedded;
        std::string found;  // the file name after the import
        int width;
    };
    const Case cases[] = {
        {"AbsolutePresent", absolute, "nowhere/absolute_tex.bmp", false, absolute, 2},
        {"AbsoluteMissing", "/no/such/folder/relative_tex.bmp", "sub\\relative_tex.bmp", false,
         dir + "/sub/relative_tex.bmp", 4},
        {"WindowsPath", "C:\\Art\\relative_tex.bmp", "sub\\relative_tex.bmp", false, dir + "/sub/relative_tex.bmp",
         4},
        {"Embedded", "C:\\Art\\packed.bmp", "packed.bmp", true, dir + "/packed.bmp", 3},
    };
    fbxw::Scene scene;
    for (const Case& c : cases) {
        fbxw::Material material = fbxw::Material::lambert(std::string(c.node) + "Look", {0, 0, 0}, {1, 1, 1});
        material.diffuseTexture = c.fileName;
        material.textureRelativeName = c.relative;
        if (c.embedded) material.embeddedTexture.assign(packedText.begin(), packedText.end());
        const int m = scene.addMaterial(material);
        scene.addNode(c.node, -1, scene.addMesh(fbxw::makeBox(std::string(c.node) + "Geo", {0, 0, 0}, {1, 1, 1})), m);
    }
    std::string error;
    KFbxScene* s = import(writeScene(scene, "textures", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    std::string out;
    SceneModel* m = model(s, &out);
    EXPECT_EQ(out, "");
    ASSERT_EQ(m->textures.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].node);
        ASSERT_NE(m->textures[i]->source, nullptr);
        EXPECT_EQ(std::string(m->textures[i]->source->GetFileName()), cases[i].found);
        EXPECT_EQ(m->textures[i]->width, cases[i].width);
        EXPECT_TRUE(m->meshes()[i]->textured);
    }
}

TEST_P(ExporterScenes, MaterialsKeepTheirRawColoursAndTheirLinkOrder)
{
    fbxw::Scene scene;
    fbxw::Material scaled =
        fbxw::Material::phong("Scaled", {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}, 20.0);
    scaled.ambientFactor = 0.5;
    scaled.diffuseFactor = 0.25;
    scaled.specularFactor = 2.0;
    scene.addNode("Scaled", -1, scene.addMesh(fbxw::makeTriangle("ScaledGeo")), scene.addMaterial(scaled));
    // The first material is linked first though no polygon uses it.
    fbxw::Mesh box = fbxw::makeBox("TwoGeo", {0, 0, 0}, {1, 1, 1});
    box.polygonMaterials.assign(6, 1);
    const int two = scene.addNode("Two", -1, scene.addMesh(box),
                                  scene.addMaterial(fbxw::Material::lambert("Unused", {0, 0, 0}, {1, 0, 0})));
    scene.nodes[two].materials.push_back(scene.addMaterial(fbxw::Material::lambert("Used", {0, 0, 0}, {0, 0, 1})));
    // One geometry, two nodes, each with its own material.
    const int shared = scene.addMesh(fbxw::makeTriangle("SharedGeo"));
    scene.addNode("ShareA", -1, shared, scene.addMaterial(fbxw::Material::lambert("Green", {0, 0, 0}, {0, 1, 0})));
    scene.addNode("ShareB", -1, shared, scene.addMaterial(fbxw::Material::lambert("Yellow", {0, 0, 0}, {1, 1, 0})));

    std::string error;
    KFbxScene* s = import(writeScene(scene, "materials", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    auto materialsOf = [&](const char* name) {
        std::vector<std::string> names;
        KFbxNode* n = findNode(s->GetRootNode(), name);
        for (int i = 0; i < n->GetSrcObjectCount(KFbxSurfaceMaterial::ClassId); ++i)
            names.push_back(n->GetSrcObject(KFbxSurfaceMaterial::ClassId, i)->GetName());
        return names;
    };
    EXPECT_EQ(materialsOf("Two"), (std::vector<std::string>{"Unused", "Used"}));
    EXPECT_EQ(materialsOf("ShareA"), (std::vector<std::string>{"Green"}));
    EXPECT_EQ(materialsOf("ShareB"), (std::vector<std::string>{"Yellow"}));
    EXPECT_EQ(findNode(s->GetRootNode(), "ShareA")->GetMesh(), findNode(s->GetRootNode(), "ShareB")->GetMesh());

    SceneModel* m = model(s);
    ASSERT_EQ(m->meshes().size(), 4u);
    const Mesh* scaledMesh = m->meshes()[0];
    EXPECT_EQ(scaledMesh->shadingModel, 1);
    EXPECT_EQ(scaledMesh->ambient, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(scaledMesh->diffuse, (std::vector<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(scaledMesh->specular, (std::vector<float>{0.7f, 0.8f, 0.9f}));
    // The mesh takes its node's first material, used or not.
    EXPECT_EQ(m->meshes()[1]->diffuse, (std::vector<float>{1.0f, 0.0f, 0.0f}));
}

TEST_P(ExporterScenes, SceneWithoutMeshesImportsAndConvertsToNone)
{
    fbxw::Scene scene;
    const int empty = scene.addNode("Empty");
    scene.addNode("Below", empty);
    std::string error;
    KFbxScene* s = import(writeScene(scene, "null_only", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->GetRootNode()->GetChildCount(), 1);
    EXPECT_EQ(s->GetRootNode()->GetChild(0)->GetChildCount(), 1);
    SceneModel* m = model(s);
    EXPECT_TRUE(m->meshes().empty());
    m->animate(16, {1, -1}, false);
    EXPECT_EQ(m->animState, 2);
}

INSTANTIATE_TEST_SUITE_P(Forms, ExporterScenes,
                         ::testing::Values(Form::Ascii, Form::Binary74, Form::Binary75Packed),
                         [](const ::testing::TestParamInfo<Form>& info) { return formName(info.param); });

}  // namespace
