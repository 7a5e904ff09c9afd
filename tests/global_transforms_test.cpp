// The global transforms of our three levels and of the exporter fixtures over
// 30 animation steps, bit for bit against a record kept in
// tests/fixtures/global_transforms.txt. The evaluator may get faster, never
// different: a change of one bit in one matrix of one step fails here.
//
// Each line of the record is a scene and one hash a step: step 0 is the
// import (the meshes' matrices as the conversion made them, every node's
// global transform at the start), steps 1 to 29 an animate() of the whole
// scene, as the level intro plays it, then every node again.
// GOLDEN_WRITE=1 writes the record anew from the code as it stands.
#include "scene/SceneModel.h"
#include "tests/ExporterFixtures.h"
#include "tests/GlTestContext.h"
#include "tests/KitImport.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fixtures::Form;

constexpr int kSteps = 30;
const std::string kRecord = std::string(GAME_SOURCE_DIR) + "/tests/fixtures/global_transforms.txt";

// FNV-1a over the exact bytes: any bit of any value changes it.
struct Hash {
    std::uint64_t value = 14695981039346656037ull;
    void add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
    }
    std::string hex() const
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return text;
    }
};

void collectNodes(KFbxNode* node, std::vector<KFbxNode*>& out)
{
    out.push_back(node);
    for (int i = 0; i < node->GetChildCount(); ++i) collectNodes(node->GetChild(i), out);
}

// The meshes' matrices, then every node's global transform at the model's time.
std::string stepHash(SceneModel& model, const std::vector<KFbxNode*>& nodes)
{
    Hash h;
    for (const Mesh* mesh : model.meshList) h.add(&mesh->modelMatrix[0][0], sizeof(float) * 16);
    for (KFbxNode* node : nodes) {
        const KFbxXMatrix m = model.scene->GetEvaluator()->GetNodeGlobalTransform(node, model.currentTime);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const double v = m.Get(r, c);
                h.add(&v, sizeof v);
            }
    }
    return h.hex();
}

// One hash a step; the step length takes the span past its end once, so the
// wrap to the start is in the record too.
std::vector<std::string> record(const std::string& path)
{
    std::string error;
    KFbxScene* scene = kitImport(path, &error);
    if (!scene) {
        ADD_FAILURE() << path << ": " << error;
        return {};
    }
    testing::internal::CaptureStdout();
    static auto& kept = *new std::vector<SceneModel*>;  // kept, like the game's
    SceneModel* model = new SceneModel(scene);
    kept.push_back(model);
    testing::internal::GetCapturedStdout();
    std::vector<KFbxNode*> nodes;
    collectNodes(scene->GetRootNode(), nodes);
    const long long spanMs = (model->stopTime.Get() - model->startTime.Get()) / KTime::kTicksPerMillisecond;
    const int stepMs = static_cast<int>(std::clamp<long long>(spanMs / 25, 1, 1000000));
    std::vector<std::string> hashes{stepHash(*model, nodes)};
    for (int step = 1; step < kSteps; ++step) {
        model->animate(stepMs, {}, true);
        hashes.push_back(stepHash(*model, nodes));
    }
    return hashes;
}

// Layers that each drive only some nodes of a chain, one at a depth below
// another mesh's node: "Top" moves on the base layer; "Mid", inheriting
// without its parent's scaling, grows on the second layer only; "Deep" turns
// on the base layer with a turn added on the third; "Leaf" moves on the third
// only; "Side" is still. The second layer overrides at the given weight.
fbxw::Scene layeredChain(double secondWeight)
{
    fbxw::Scene scene;
    const int top = fixtures::meshNode(scene, "Top");
    const int mid = scene.addNode("Mid", top);
    scene.nodes[mid].inheritType = 2;
    scene.nodes[mid].translation = {0, 2, 0};
    const int deep = fixtures::meshNode(scene, "Deep", mid);
    scene.nodes[deep].rotationOrder = 4;
    scene.nodes[deep].rotationPivot = {0.5, 0, 0};
    const int leaf = fixtures::meshNode(scene, "Leaf", deep);
    scene.nodes[leaf].translation = {1, 1, 0};
    fixtures::meshNode(scene, "Side", top);
    fbxw::AnimStack& take = scene.addAnimStack("Take", 0.0, 2.0);
    take.track(top).translation = {{0.0, {0, 0, 0}}, {2.0, {6, 1, -2}}};
    take.track(deep).rotation = {{0.0, {10, 0, 0}}, {1.0, {20, 45, 5}}, {2.0, {0, 90, 30}}};
    fbxw::AnimLayer& second = take.addLayer("Second");
    second.blendMode = 1;
    second.weight = secondWeight;
    second.track(mid).scaling = {{0.0, {1, 1, 1}}, {2.0, {3, 0.5, 2}}};
    fbxw::AnimLayer& third = take.addLayer("Third");
    third.blendMode = 0;
    third.weight = 50;
    third.track(deep).rotation = {{0.0, {0, 0, 0}}, {2.0, {0, 0, 60}}};
    third.track(leaf).translation = {{0.0, {0, 0, 0}}, {2.0, {0, 4, 4}}};
    return scene;
}

struct Scene {
    std::string name;
    std::function<std::string()> write;  // the file's path
};

std::vector<Scene> scenes()
{
    std::vector<Scene> all;
    for (const char* level : {"level1.fbx", "level2.fbx", "endcube.fbx"})
        all.push_back({level, [level] { return std::string(GAME_RUN_DIR) + "/" + level; }});
    all.push_back({"other_exporter_ascii.fbx",
                   [] { return std::string(GAME_SOURCE_DIR) + "/tests/fixtures/other_exporter_ascii.fbx"; }});

    const std::pair<const char*, std::function<fbxw::Scene()>> written[] = {
        {"pivots", fixtures::pivots},
        {"rotations", fixtures::rotations},
        {"inheritTypes", fixtures::inheritTypes},
        {"templated", fixtures::templated},
        {"animatedPivots", fixtures::animatedPivots},
        {"geometric", fixtures::geometric},
        {"secondActive", fixtures::secondActive},
        {"activeTwin", [] { return fixtures::activeName("Twin", true, true); }},
        {"activeOther", [] { return fixtures::activeName("Other", false, false); }},
        {"materials", fixtures::materials},
        {"nullOnly", fixtures::nullOnly},
        {"additiveLayer", fixtures::additiveLayer},
        {"override100", [] { return fixtures::overrideLayer(1, 100); }},
        {"override50", [] { return fixtures::overrideLayer(1, 50); }},
        {"passthrough50", [] { return fixtures::overrideLayer(2, 50); }},
        {"additive50", [] { return fixtures::overrideLayer(0, 50); }},
        {"tcbCurve", fixtures::tcbCurve},
        {"constantNext", fixtures::constantNext},
        {"thumbnail", fixtures::thumbnail},
        {"timeUnitNew", [] { return fixtures::timeUnit(fbxw::kNewTicksPerSecond); }},
        {"timeUnitKit", [] { return fixtures::timeUnit(fbxw::kTicksPerSecond); }},
        {"layeredChain", [] { return layeredChain(100); }},
        {"layeredChainWeighted", [] { return layeredChain(50); }},
    };
    const std::pair<Form, const char*> forms[] = {
        {Form::Ascii, "ascii"}, {Form::Binary74, "binary74"}, {Form::Binary75Packed, "binary75"}};
    for (const auto& [name, make] : written)
        for (const auto& [form, formName] : forms) {
            const std::string full = std::string(name) + "." + formName;
            all.push_back({full, [full, make = make, form = form] {
                               const std::string path = scratchDir() + "/" + full + ".fbx";
                               std::string error;
                               EXPECT_TRUE(fixtures::writeForm(make(), path, form, &error)) << error;
                               return path;
                           }});
        }
    return all;
}

std::map<std::string, std::vector<std::string>> readRecord()
{
    std::map<std::string, std::vector<std::string>> kept;
    std::ifstream in(kRecord);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, hash;
        words >> name;
        while (words >> hash) kept[name].push_back(hash);
    }
    return kept;
}

TEST(GlobalTransforms, EveryStepOfEverySceneMatchesTheRecordBitForBit)
{
    ASSERT_TRUE(GlTestContext::ensure());
    const char* write = std::getenv("GOLDEN_WRITE");
    if (write && std::strcmp(write, "1") == 0) {
        std::ofstream out(kRecord);
        out << "# scene, then a hash of the exact bits of every mesh's and node's matrix at each of "
            << kSteps << " steps\n# (tests/global_transforms_test.cpp; GOLDEN_WRITE=1 writes it anew)\n";
        for (const Scene& s : scenes()) {
            out << s.name;
            for (const std::string& h : record(s.write())) out << ' ' << h;
            out << '\n';
        }
        ASSERT_TRUE(out.good()) << kRecord;
        GTEST_SKIP() << "record written to " << kRecord;
    }

    const auto kept = readRecord();
    ASSERT_FALSE(kept.empty()) << "no record at " << kRecord;
    for (const Scene& s : scenes()) {
        SCOPED_TRACE(s.name);
        const auto found = kept.find(s.name);
        if (found == kept.end()) {
            ADD_FAILURE() << "not in the record";
            continue;
        }
        const std::vector<std::string> now = record(s.write());
        EXPECT_EQ(now.size(), found->second.size());
        for (std::size_t step = 0; step < std::min(now.size(), found->second.size()); ++step)
            EXPECT_EQ(now[step], found->second[step]) << "step " << step;
    }
}

}  // namespace
