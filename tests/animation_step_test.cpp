// Animation stepping of a scene model: whole-millisecond time steps, the wrap
// at the end of the span, the empty span, which meshes the step leaves to
// the grid placement, and a file in the newer time unit played at its speed.
#include "scene/FbxLoader.h"
#include "scene/SceneModel.h"
#include "tests/ExporterFixtures.h"
#include "tests/GlTestContext.h"
#include "tests/KitImport.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// FBX time ticks in one millisecond, so one second is 46,186,158,000 ticks; every expected time
// below is a whole number of these.
constexpr long long kMs = 46186158LL;  // ticks a millisecond
constexpr int kMeshCount = 40;
constexpr float kRise = 100.0f;        // every node rises this far over the 1 s stack

// A diagonal of 42, which the fixture's translation-only transforms never produce, so a mesh still
// holding it after animate() was not rewritten by that step.
const glm::mat4 kUntouched(42.0f);

// 40 triangle meshes, each a child of the root at x = its id, rising from
// y = 0 at 0 s to y = kRise at 1 s.
std::string writeFixture()
{
    fbxw::Scene scene;
    const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}));
    fbxw::AnimStack& take = scene.addAnimStack("Take 001", 0.0, 1.0);
    for (int id = 1; id <= kMeshCount; ++id) {
        fbxw::Mesh mesh;
        mesh.name = "Tri" + std::to_string(id);
        mesh.controlPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.polygons = {{0, 1, 2}};
        mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        const int node = scene.addNode("Node" + std::to_string(id), -1, scene.addMesh(mesh), material);
        scene.nodes[node].translation = {double(id), 0.0, 0.0};
        // Two keys per node, y 0 at 0 s and kRise at 1 s; at 500 ms the interpolated y is 50,
        // which the refreshed-matrix test checks.
        take.track(node).translation = {{0.0, {double(id), 0.0, 0.0}}, {1.0, {double(id), kRise, 0.0}}};
    }
    return writeScratchScene(scene, "rising");
}

class AnimationStep : public ::testing::Test {
protected:
    // Static so the file is imported once for the whole suite; each test then resets the shared
    // model's span, time and matrices in SetUp.
    static FbxLoader* loader;  // kept, like the game's, for the whole run
    static SceneModel* model;

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(GlTestContext::ensure());
        loader = new FbxLoader();
        model = new SceneModel(loader->importFile(writeFixture()));
    }

    void SetUp() override
    {
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->meshList.size(), static_cast<size_t>(kMeshCount));
        // Every test starts on the 0 .. 1000 ms span at time 0, whatever the previous test left.
        setSpan(0, 1000 * kMs, 0);
        markAll();
    }

    static void setSpan(long long start, long long stop, long long current)
    {
        model->startTime = KTime(start);
        model->stopTime = KTime(stop);
        model->currentTime = KTime(current);
    }

    static void markAll()
    {
        for (Mesh* mesh : model->meshList) mesh->modelMatrix = kUntouched;
    }

    static std::set<int> untouchedIds()
    {
        std::set<int> ids;
        for (Mesh* mesh : model->meshList)
            if (mesh->modelMatrix == kUntouched) ids.insert(mesh->id);
        return ids;
    }

    static const std::vector<int> noBlocks;
};

FbxLoader* AnimationStep::loader = nullptr;
SceneModel* AnimationStep::model = nullptr;
// Nine entries of -1, which the skip-rule cases show match no mesh id, so every mesh is refreshed.
const std::vector<int> AnimationStep::noBlocks = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

TEST_F(AnimationStep, SixteenMsStepsWrapToStartAfter992)
{
    // 62 steps of 16 ms reach 992 ms without passing the 1000 ms stop.
    for (int step = 1; step <= 62; ++step) {
        model->animate(16, noBlocks, false);
        ASSERT_EQ(model->currentTime.Get(), 16LL * step * kMs) << "step " << step;
    }
    EXPECT_EQ(model->currentTime.Get(), 992 * kMs);
    // 992 + 16 = 1008 ms passes the stop, so time goes to the start, 0, rather than on to 8 ms.
    model->animate(16, noBlocks, false);
    EXPECT_EQ(model->currentTime.Get(), 0);
    EXPECT_EQ(model->animState, 1);
}

struct TimeCase {
    const char* name;
    long long start, stop, current;  // ticks
    std::vector<int> steps;          // ms, in order
    long long expected;              // ticks
};

TEST_F(AnimationStep, TimeAdvanceTable)
{
    // Wrap: 999 + 5 = 1004 ms passes the stop, so time becomes the exact start of 1.5 ms. Cut: 1.5
    // ms with a 0 step becomes 1 ms, below the start and left there, while -1.5 ms becomes -1 ms.
    // Fraction: 10 ms + 123 ticks becomes 15 ms and then 20 ms, so the 123 ticks are lost on the
    // first step.
    const TimeCase cases[] = {
        {"time at the stop stays", 0, 1000 * kMs, 984 * kMs, {16}, 1000 * kMs},
        {"the step after the stop wraps", 0, 1000 * kMs, 1000 * kMs, {1}, 0},
        {"a long step goes to the start, not modulo", 0, 1000 * kMs, 900 * kMs, {5000}, 0},
        {"wrap lands exactly on a fractional start", 1500 * kMs / 1000, 1000 * kMs, 999 * kMs, {5}, 1500 * kMs / 1000},
        {"fraction cut toward zero, no clamp to start", 1500 * kMs / 1000, 1000 * kMs, 1500 * kMs / 1000, {0}, 1 * kMs},
        {"negative time cut toward zero", -1500 * kMs / 1000, 1000 * kMs, -1500 * kMs / 1000, {0}, -1 * kMs},
        {"fraction dropped on every step", 0, 1000 * kMs, 10 * kMs + 123, {5, 5}, 20 * kMs},
        {"zero step keeps a whole time", 0, 1000 * kMs, 250 * kMs, {0}, 250 * kMs},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        setSpan(c.start, c.stop, c.current);
        // Steps run in order on the shared model, so a case's result depends on every earlier step
        // in its list.
        for (int ms : c.steps) model->animate(ms, noBlocks, false);
        EXPECT_EQ(model->currentTime.Get(), c.expected);
        EXPECT_EQ(model->animState, 1);
    }
}

TEST_F(AnimationStep, EmptySpanTouchesNothing)
{
    // A zero-length span and a stop before the start both count as empty.
    const long long spans[][2] = {{0, 0}, {500 * kMs, 500 * kMs}, {500 * kMs, 100 * kMs}};
    for (const auto& span : spans) {
        SCOPED_TRACE(span[0]);
        setSpan(span[0], span[1], 300 * kMs + 7);
        markAll();
        // animateAll is true here, and still no mesh is touched and time stays 300 ms + 7 ticks;
        // animState 2 marks the empty span where 1 marks normal stepping.
        model->animate(16, noBlocks, true);
        EXPECT_EQ(model->animState, 2);
        EXPECT_EQ(model->currentTime.Get(), 300 * kMs + 7);
        EXPECT_EQ(untouchedIds().size(), static_cast<size_t>(kMeshCount));
    }
}

TEST_F(AnimationStep, RefreshedMatricesFollowTheSceneAtTheNewTime)
{
    setSpan(0, 1000 * kMs, 250 * kMs);
    // 250 + 250 = 500 ms, half the one-second take, so x = id and y = 50.
    model->animate(250, noBlocks, false);
    ASSERT_EQ(model->currentTime.Get(), 500 * kMs);
    for (Mesh* mesh : model->meshList) {
        SCOPED_TRACE(mesh->id);
        // The translation lands in column 3, as in the mesh build.
        EXPECT_NEAR(mesh->modelMatrix[3][0], float(mesh->id), 1e-4);
        EXPECT_NEAR(mesh->modelMatrix[3][1], kRise * 0.5f, 1e-3);
        EXPECT_NEAR(mesh->modelMatrix[3][2], 0.0f, 1e-4);
        EXPECT_FLOAT_EQ(mesh->modelMatrix[3][3], 1.0f);
        // A diagonal of 1 rather than 42 shows the whole matrix was rebuilt, with no scale from
        // the fixture.
        EXPECT_NEAR(mesh->modelMatrix[0][0], 1.0f, 1e-5);
    }
}

struct SkipCase {
    const char* name;
    std::vector<int> ids;
    bool animateAll;
    std::set<int> untouched;
};

TEST_F(AnimationStep, SkipRuleWalksTheIdListForwards)
{
    // The id list has nine slots padded with -1. With {6, 5} only mesh 6 is kept, which shows a
    // list entry is skipped only while the entries rise in the order the meshes are visited. With
    // animateAll every mesh is refreshed whatever the list holds, and so is every mesh for an
    // empty list.
    const SkipCase cases[] = {
        {"level 1 blocks", {5, 6, 36, 37, -1, -1, -1, -1, -1}, false, {5, 6, 36, 37}},
        {"ids out of order stop the skipping", {6, 5, -1, -1, -1, -1, -1, -1, -1}, false, {6}},
        {"end scene", {1, -1, -1, -1, -1, -1, -1, -1, -1}, false, {1}},
        {"level 1 blocks during the intro", {5, 6, 36, 37, -1, -1, -1, -1, -1}, true, {}},
        {"out of order during the intro", {6, 5, -1, -1, -1, -1, -1, -1, -1}, true, {}},
        {"end scene during the intro", {1, -1, -1, -1, -1, -1, -1, -1, -1}, true, {}},
        {"an empty list refreshes every mesh", {}, false, {}},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        setSpan(0, 1000 * kMs, 100 * kMs);
        markAll();
        // A 0 ms step leaves time at 100 ms, so only the skip rule decides which matrices change.
        model->animate(0, c.ids, c.animateAll);
        EXPECT_EQ(model->currentTime.Get(), 100 * kMs);
        EXPECT_EQ(untouchedIds(), c.untouched);
    }
}

// A 2 s take in a file whose header declares the newer time unit (141,120,000
// ticks a second), "Mover" going x 0 -> 200 along it: the game's own steps of
// 1 ms reach the stop after 2000 of them, the mesh following the keys, and
// the next step wraps to the start.
TEST(NewerTimeUnit, ATwoSecondTakeLastsTwoThousandSteps)
{
    ASSERT_TRUE(GlTestContext::ensure());
    using fixtures::Form;
    const std::vector<int> noBlocks = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (const auto& [form, name] : {std::pair<Form, const char*>{Form::Ascii, "ascii"},
                                     {Form::Binary74, "binary74"},
                                     {Form::Binary75Packed, "binary75packed"}}) {
        SCOPED_TRACE(name);
        const std::string path = scratchDir() + "/new_time_unit_" + name + ".fbx";
        std::string error;
        // The same scene is checked in each of the three written forms, each declaring the newer
        // ticks-per-second in its header.
        ASSERT_TRUE(fixtures::writeForm(fixtures::timeUnit(fbxw::kNewTicksPerSecond), path, form, &error)) << error;
        KFbxScene* scene = kitImport(path, &error);
        ASSERT_NE(scene, nullptr) << error;
        // The captured text is thrown away; capturing only keeps the model's printed line off the
        // test log.
        testing::internal::CaptureStdout();  // the take's empty line
        // Models are never freed, and the vector holding them lives for the whole process.
        static auto& kept = *new std::vector<SceneModel*>;  // kept, like the game's
        kept.push_back(new SceneModel(scene));
        SceneModel* model = kept.back();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(model->startTime.Get(), 0);
        // The 2 s take comes out as 2000 ms in the loader's tick unit, so the newer file unit has
        // been converted to the same kMs scale.
        ASSERT_EQ(model->stopTime.Get(), 2000 * kMs);
        ASSERT_EQ(model->meshList.size(), 1u);
        const Mesh* mesh = model->meshList[0];
        for (int ms = 1; ms <= 2000; ++ms) {
            model->animate(1, noBlocks, false);
            ASSERT_EQ(model->currentTime.Get(), ms * kMs) << "after " << ms << " ms";
            if (ms % 250 == 0) {
                // x runs 0 to 200 over 2000 ms, so after 250 ms x = 25, after 1000 ms x = 100.
                EXPECT_NEAR(mesh->modelMatrix[3][0], ms / 10.0f, 1e-3) << "after " << ms << " ms";
            }
        }
        EXPECT_EQ(model->currentTime, model->stopTime);
        // One more 1 ms step passes the stop, wrapping to the start with x back at 0.
        model->animate(1, noBlocks, false);
        EXPECT_EQ(model->currentTime, model->startTime);
        EXPECT_NEAR(mesh->modelMatrix[3][0], 0.0f, 1e-4);
    }
}

} // namespace
