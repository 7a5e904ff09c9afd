// Scenes as modelling tools write them, in the ASCII and both binary forms:
// transform chains with pivots, offsets, pre/post-rotation, rotation orders,
// inherit types and geometric transforms; several animation stacks and the
// active one; take and timeline spans; texture file names as found after the
// import, and embedded textures; raw material colours; materials in link
// order; scenes without meshes; times in either of the format's time units.
// Expected values are worked out by hand from the format's rules (comments
// give the working).
#include "scene/FbxKit.h"
#include "scene/SceneModel.h"
#include "tests/ExporterFixtures.h"
#include "tests/GlTestContext.h"
#include "tests/KitImport.h"
#include "tests/ScratchFiles.h"
#include "tools/FbxAsciiWriter.h"
#include "tools/FbxBinaryWriter.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using fixtures::Form;

std::string formName(Form form)
{
    switch (form) {
    case Form::Ascii: return "ascii";
    case Form::Binary74: return "binary74";
    default: return "binary75packed";
    }
}

// The folder of one form's fixtures (relative texture names start there).
std::string formDir(Form form)
{
    const std::string dir = scratchDir() + "/" + formName(form);
    mkdir(dir.c_str(), 0755);
    return dir;
}

// A document as records, in one form.
void writeRecords(const std::vector<fbxw::Record>& records, const std::string& path, Form form)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (form == Form::Ascii) {
        out << fbxw::asciiText(records);
    } else {
        const std::vector<unsigned char> bytes = fbxw::binaryBytes(records, fixtures::binaryOptions(form));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_TRUE(out.good()) << path;
}

std::string writeScene(const fbxw::Scene& scene, const std::string& name, Form form)
{
    const std::string path = formDir(form) + "/" + name + (form == Form::Ascii ? ".ascii.fbx" : ".fbx");
    std::string error;
    EXPECT_TRUE(fixtures::writeForm(scene, path, form, &error)) << error;
    return path;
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

};

TEST_P(ExporterScenes, PivotsAndOffsetsPlaceTheNode)
{
    // T Roff Rp R Rp^-1 Soff Sp S Sp^-1 applied to the origin:
    // Sp^-1 (0,-1,0); S (0,-2,0); Sp (0,-1,0); Soff (0,-1,2); Rp^-1 (-1,-1,2);
    // R = 90 about z, (x,y) -> (-y,x): (1,-1,2); Rp (2,-1,2); Roff (2,4,2); T (12,4,2).
    // Axes: R S, so x -> (0,2,0) and y -> (-2,0,0).
    const fbxw::Scene scene = fixtures::pivots();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "pivots", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    expectPoses(s, {{"Pivoted", {0, 2, 0}, {-2, 0, 0}, {12, 4, 2}}});
}

TEST_P(ExporterScenes, PreAndPostRotationAndRotationOrder)
{
    // Pre-rotation z 90 turns x to y. Post-rotation applies inverted: z -90
    // turns x to -y. Euler (90, 90, 0) in order XYZ is Ry(90) Rx(90): x -> -z,
    // y -> z -> x. In order ZYX it is Rx(90) Ry(90): x -> -z -> y, y -> z.
    // Without RotationActive, neither pre/post-rotation nor the order counts.
    const fbxw::Scene scene = fixtures::rotations();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "rotations", GetParam()), &error);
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
    const fbxw::Scene scene = fixtures::inheritTypes();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "inherit", GetParam()), &error);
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
    const fbxw::Scene scene = fixtures::templated();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "template", GetParam()), &error);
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
    const fbxw::Scene scene = fixtures::animatedPivots();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "animated_pivots", GetParam()), &error);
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
    const fbxw::Scene scene = fixtures::geometric();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "geometric", GetParam()), &error);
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
    const fbxw::Scene scene = fixtures::secondActive();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "second_active", GetParam()), &error);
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
        const fbxw::Scene scene = fixtures::activeName(c.active, c.twin, c.take);
        std::string error;
        KFbxScene* s = kitImport(writeScene(scene, c.name, GetParam()), &error);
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

    const std::vector<unsigned char> packed(packedText.begin(), packedText.end());
    const std::vector<fixtures::TextureCase> cases = {
        {"AbsolutePresent", absolute, "nowhere/absolute_tex.bmp", {}},
        {"AbsoluteMissing", "/no/such/folder/relative_tex.bmp", "sub\\relative_tex.bmp", {}},
        {"WindowsPath", "C:\\Art\\relative_tex.bmp", "sub\\relative_tex.bmp", {}},
        {"Embedded", "C:\\Art\\packed.bmp", "packed.bmp", packed},
    };
    // The file name after the import, and the image's width.
    const std::pair<std::string, int> found[] = {
        {absolute, 2}, {dir + "/sub/relative_tex.bmp", 4}, {dir + "/sub/relative_tex.bmp", 4}, {dir + "/packed.bmp", 3}};
    const fbxw::Scene scene = fixtures::textures(cases);
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "textures", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    std::string out;
    SceneModel* m = model(s, &out);
    EXPECT_EQ(out, "");
    // Four textures; the two that name the relative file share its picture.
    ASSERT_EQ(m->textureIndex.size(), 4u);
    EXPECT_EQ(m->textures.size(), 3u);
    std::map<std::string, const TextureImage*> byName;
    for (const auto& [texture, image] : m->textureIndex) byName[texture->GetFileName()] = image;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].node);
        const TextureImage* image = byName[found[i].first];
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, found[i].second);
        EXPECT_TRUE(m->meshes()[i]->textured);
    }
}

TEST_P(ExporterScenes, MaterialsKeepTheirRawColoursAndTheirLinkOrder)
{
    const fbxw::Scene scene = fixtures::materials();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "materials", GetParam()), &error);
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
    const fbxw::Scene scene = fixtures::nullOnly();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "null_only", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->GetRootNode()->GetChildCount(), 1);
    EXPECT_EQ(s->GetRootNode()->GetChild(0)->GetChildCount(), 1);
    SceneModel* m = model(s);
    EXPECT_TRUE(m->meshes().empty());
    m->animate(16, {1, -1}, false);
    EXPECT_EQ(m->animState, 2);
}

// The first stack as the evaluator's context.
void selectFirstStack(KFbxScene* s)
{
    s->GetEvaluator()->SetContext(KFbxCast<KFbxAnimStack>(s->GetSrcObject(KFbxAnimStack::ClassId, 0)));
}

TEST_P(ExporterScenes, ASecondLayerWithoutBlendModeAddsToTheBase)
{
    // BlendMode left out is additive, Weight left out 100: the second layer's
    // (1,0,0) adds to the base layer's x 0 -> 10 at y 4.
    // 0 s: (0 + 1, 4, 0); 1 s: (5 + 1, 4, 0); 2 s: (10 + 1, 4, 0).
    const fbxw::Scene scene = fixtures::additiveLayer();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "additive_layer", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    selectFirstStack(s);
    expectPoses(s, {{"Mover", {1, 0, 0}, {0, 1, 0}, {1, 4, 0}}});
    expectPoses(s, {{"Mover", {1, 0, 0}, {0, 1, 0}, {6, 4, 0}}}, KTime(kSecond));
    expectPoses(s, {{"Mover", {1, 0, 0}, {0, 1, 0}, {11, 4, 0}}}, KTime(2 * kSecond));
}

TEST_P(ExporterScenes, AnOverrideLayerOfWeightHalfGoesHalfwayFromTheBase)
{
    // A layer of Weight 50 that overrides (BlendMode 1), or overrides with
    // passthrough (2), blends its value over the base by the weight 0.5:
    // base + (layer - base) * 0.5 with base (10,4,0) and layer (20,0,0):
    // (10 + 10 * 0.5, 4 - 4 * 0.5, 0) = (15,2,0), all along.
    const std::pair<int, const char*> modes[] = {{1, "override_layer"}, {2, "override_passthrough_layer"}};
    for (const auto& [mode, name] : modes) {
        SCOPED_TRACE(name);
        const fbxw::Scene scene = fixtures::overrideLayer(mode, 50.0);
        std::string error;
        KFbxScene* s = kitImport(writeScene(scene, name, GetParam()), &error);
        ASSERT_TRUE(s) << error;
        selectFirstStack(s);
        expectPoses(s, {{"Held", {1, 0, 0}, {0, 1, 0}, {15, 2, 0}}}, KTime(kSecond));
    }
}

TEST_P(ExporterScenes, TcbKeysRunAlongTheirTangentsNotTheChord)
{
    // Kochanek-Bartels tangents, as slopes: with s_in and s_out the slopes of
    // the chords before and after a key (0 where there is none), f = 0.5 at an
    // inner key and 1 at the ends, the key's incoming tangent is
    // f (1-t) [(1+b)(1-c) s_in + (1-b)(1+c) s_out] and its outgoing one
    // f (1-t) [(1+b)(1+c) s_in + (1-b)(1-c) s_out]. Here t = 0.5, b = c = 0,
    // chords 10/s and 20/s:
    // key 0 (end): out = 1 * 0.5 * (0 + 10) = 5; key 1: in = out = 0.5 * 0.5 * (10 + 20) = 7.5;
    // key 2 (end): in = 1 * 0.5 * (20 + 0) = 10.
    // A segment is the cubic Bezier whose inner points lie a third of the
    // segment's time along the tangents, so at mid-segment the value is
    // (v0 + 3 (v0 + out0 / 3) + 3 (v1 - in1 / 3) + v1) / 8:
    // 0.5 s: (0 + 3 * 5/3 + 3 * (10 - 7.5/3) + 10) / 8 = (0 + 5 + 22.5 + 10) / 8 = 4.6875;
    // 1.5 s: (10 + 3 * (10 + 7.5/3) + 3 * (30 - 10/3) + 30) / 8 = (10 + 37.5 + 80 + 30) / 8 = 19.6875.
    // (Along the chord: 5 and 20; without the tension: 4.375 and 19.375.)
    const fbxw::Scene scene = fixtures::tcbCurve();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "tcb_curve", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    selectFirstStack(s);
    expectPoses(s, {{"Tcb", {1, 0, 0}, {0, 1, 0}, {4.6875, 0, 0}}}, KTime(kSecond / 2));
    expectPoses(s, {{"Tcb", {1, 0, 0}, {0, 1, 0}, {10, 0, 0}}}, KTime(kSecond));
    expectPoses(s, {{"Tcb", {1, 0, 0}, {0, 1, 0}, {19.6875, 0, 0}}}, KTime(3 * kSecond / 2));
}

TEST_P(ExporterScenes, ConstantNextKeysGiveTheirOwnValueAtTheirTime)
{
    // Constant keys with constant-next: after a key, up to the next one, the
    // next key's value holds; exactly at a key, the key's own value.
    // Keys 2, 5, 9 at 0, 1 and 2 s.
    const fbxw::Scene scene = fixtures::constantNext();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "constant_next", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    selectFirstStack(s);
    const std::pair<long long, double> samples[] = {
        {0, 2}, {kSecond / 2, 5}, {kSecond, 5}, {3 * kSecond / 2, 9}, {2 * kSecond, 9}};
    for (const auto& [time, x] : samples) {
        SCOPED_TRACE(time);
        expectPoses(s, {{"Step", {1, 0, 0}, {0, 1, 0}, {x, 0, 0}}}, KTime(time));
    }
}

TEST_P(ExporterScenes, AThumbnailInTheHeaderExtensionIsNoHindrance)
{
    // The header extension's scene info carries a 64 x 64 RGB thumbnail, an
    // array of type 'c' in the binary forms; the scene reads as usual.
    const fbxw::Scene scene = fixtures::thumbnail();
    std::string error;
    KFbxScene* s = kitImport(writeScene(scene, "thumbnail", GetParam()), &error);
    ASSERT_TRUE(s) << error;
    expectPoses(s, {{"Pictured", {1, 0, 0}, {0, 1, 0}, {1, 2, 3}}});
    SceneModel* m = model(s);
    ASSERT_EQ(m->meshes().size(), 1u);
    EXPECT_EQ(m->meshes()[0]->modelMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
}

TEST_P(ExporterScenes, TimesOfTheNewerUnitComeOutInTheKitsUnit)
{
    // The same scene, its header declaring the newer unit (141,120,000 ticks
    // a second: the take ends at 282,240,000) or written in the kit's own:
    // the kit hands out the same ticks for both, 0 to 2 s for the take and
    // 0.5 s to 2.5 s for the timeline.
    std::string error;
    KFbxScene* newer =
        kitImport(writeScene(fixtures::timeUnit(fbxw::kNewTicksPerSecond), "new_time_unit", GetParam()), &error);
    ASSERT_TRUE(newer) << error;
    KFbxScene* older =
        kitImport(writeScene(fixtures::timeUnit(fbxw::kTicksPerSecond), "old_time_unit", GetParam()), &error);
    ASSERT_TRUE(older) << error;
    for (KFbxScene* s : {newer, older}) {
        SCOPED_TRACE(s == newer ? "newer unit" : "kit's unit");
        const KFbxTakeInfo* take = s->GetTakeInfo("Take 001");
        ASSERT_NE(take, nullptr);
        EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), 0);
        EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 2 * kSecond);
        KTimeSpan timeline;
        s->GetGlobalSettings().GetTimelineDefaultTimeSpan(timeline);
        EXPECT_EQ(timeline.GetStart().Get(), kSecond / 2);
        EXPECT_EQ(timeline.GetStop().Get(), 5 * kSecond / 2);
        SceneModel* m = model(s);
        EXPECT_EQ(m->startTime.Get(), 0);
        EXPECT_EQ(m->stopTime.Get(), 2 * kSecond);

        // Evaluated at kit times: x = 100 a second along the linear keys,
        // held at 200 after the last key.
        s->GetEvaluator()->SetContext(KFbxCast<KFbxAnimStack>(s->GetSrcObject(KFbxAnimStack::ClassId, 0)));
        const std::pair<long long, double> times[] = {
            {0, 0.0},
            {kSecond / 1000, 0.1},
            {kSecond / 2, 50.0},
            {1234 * kSecond / 1000, 123.4},
            {2 * kSecond, 200.0},
            {3 * kSecond, 200.0},
        };
        for (const auto& [ticks, x] : times) {
            SCOPED_TRACE(ticks);
            expectPoses(s, {{"Mover", {1, 0, 0}, {0, 1, 0}, {x, 0, 0}}}, KTime(ticks));
        }
    }
}

TEST_P(ExporterScenes, FileTimesBecomeTheNearestKitTickAndStopAtTheEndsOfTheRange)
{
    // Takes whose "LocalTime" holds chosen file ticks, in the newer unit
    // (a tick is 46186158000 / 141120000 = 327.28... kit ticks) and in the
    // kit's own, which stays exact whatever the value.
    constexpr long long kMax = std::numeric_limits<long long>::max(), kMin = std::numeric_limits<long long>::min();
    // The last file time whose kit time 64 bits still hold:
    // 28181652646685744 x 327.28... = 9223372036854775714.4.
    constexpr long long kLast = 28181652646685744LL;
    struct Row {
        const char* name;
        long long file, kit;  // ticks
    };
    const Row newer[] = {
        {"zero", 0, 0},
        {"one tick", 1, 327},
        {"minus one tick", -1, -327},
        {"two ticks round up", 2, 655},
        {"minus two ticks round down", -2, -655},
        {"a half rounds away from zero", 11760, 3848847},  // 3848846.5
        {"minus a half rounds away from zero", -11760, -3848847},
        {"one second", fbxw::kNewTicksPerSecond, kSecond},
        {"the last time held", kLast, 9223372036854775714LL},
        {"the first time past the top", kLast + 1, kMax},
        {"the last negative time held", -kLast, -9223372036854775714LL},
        {"the first time past the bottom", -kLast - 1, kMin},
        {"the top of the range", kMax, kMax},
        {"the bottom of the range", kMin, kMin},
    };
    const Row older[] = {
        {"one tick", 1, 1},
        {"an odd time", -46186158001LL, -46186158001LL},
        {"the top of the range", kMax, kMax},
        {"the bottom of the range", kMin, kMin},
    };
    const struct {
        const char* name;
        long long unit;
        const Row* rows;
        size_t count;
    } files[] = {
        {"newer unit", fbxw::kNewTicksPerSecond, newer, std::size(newer)},
        {"kit's unit", fbxw::kTicksPerSecond, older, std::size(older)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        fbxw::Scene scene;
        scene.ticksPerSecond = file.unit;
        fixtures::meshNode(scene, "Still");
        std::vector<fbxw::Record> records = fbxw::sceneRecords(scene);
        auto takes =
            std::find_if(records.begin(), records.end(), [](const fbxw::Record& r) { return r.name == "Takes"; });
        ASSERT_NE(takes, records.end());
        // Row i is the start of take i; its stop is the next row's time.
        for (size_t i = 0; i < file.count; ++i)
            takes->add("Take", {fbxw::Value::string(file.rows[i].name)})
                .add("LocalTime", {fbxw::Value::int64(file.rows[i].file),
                                   fbxw::Value::int64(file.rows[(i + 1) % file.count].file)});
        const std::string path = formDir(GetParam()) + "/file_times_" + std::to_string(file.unit) +
                                 (GetParam() == Form::Ascii ? ".ascii.fbx" : ".fbx");
        writeRecords(records, path, GetParam());
        std::string error;
        KFbxScene* s = kitImport(path, &error);
        ASSERT_TRUE(s) << error;
        for (size_t i = 0; i < file.count; ++i) {
            SCOPED_TRACE(file.rows[i].name);
            const KFbxTakeInfo* take = s->GetTakeInfo(file.rows[i].name);
            ASSERT_NE(take, nullptr);
            EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), file.rows[i].kit);
            EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), file.rows[(i + 1) % file.count].kit);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ExporterScenes,
                         ::testing::Values(Form::Ascii, Form::Binary74, Form::Binary75Packed),
                         [](const ::testing::TestParamInfo<Form>& info) { return formName(info.param); });

}  // namespace

namespace {

// Files from another exporter (Assimp's, tests/fixtures/README): property
// templates with only the values that differ written per object, its own ids
// and spacing, in the ASCII and the binary form.
class OtherExporter : public ::testing::TestWithParam<const char*> {};

TEST_P(OtherExporter, FileWithTemplatesReadsBackItsTreeTransformsAndMaterials)
{
    std::string error;
    KFbxScene* s = kitImport(std::string(GAME_SOURCE_DIR) + "/tests/fixtures/" + GetParam(), &error);
    ASSERT_TRUE(s) << error;
    // Parent: Ry(90) turns x to -z; Child: (0,0,2) under it lands at (5,0,0),
    // its y axis scaled by 2.
    expectPoses(s, {{"Parent", {0, 0, -1}, {0, 1, 0}, {3, 0, 0}}, {"Child", {0, 0, -1}, {0, 2, 0}, {5, 0, 0}}});
    KFbxNode* childNode = findNode(s->GetRootNode(), "Child");
    ASSERT_EQ(childNode->GetParent(), findNode(s->GetRootNode(), "Parent"));
    ASSERT_NE(childNode->GetMesh(), nullptr);
    EXPECT_EQ(childNode->GetMesh()->GetPolygonCount(), 1);
    auto* material = KFbxCast<KFbxSurfaceMaterial>(childNode->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Look");
    double diffuse[3];
    material->FindProperty("DiffuseColor").GetDouble3(diffuse);
    EXPECT_NEAR(diffuse[0], 0.5, 1e-6);
    EXPECT_NEAR(diffuse[1], 0.25, 1e-6);
    EXPECT_NEAR(diffuse[2], 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Forms, OtherExporter, ::testing::Values("other_exporter_ascii.fbx"),
                         [](const ::testing::TestParamInfo<const char*>&) { return std::string("ascii"); });

// The same scene from that exporter's binary writer, which leaves nested
// record lists without the null record that closes them: ufbx reads past
// them, and the file is refused rather than read wrong.
TEST(OtherExporter, BinaryFileWithRecordListsLeftOpenIsRefused)
{
    // A missing file would be refused as well.
    const std::string path = std::string(GAME_SOURCE_DIR) + "/tests/fixtures/other_exporter_binary.fbx";
    struct stat st;
    ASSERT_TRUE(stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << path << " is missing";
    std::string error;
    EXPECT_EQ(kitImport(path, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
