// The caps on what a frame of a level draws and animates: the mesh nodes, and
// the work of the frame's animation (each node a frame works out, each layer
// that drives such a node times its animated transform properties, and each
// linked property's links and the layers of the stack).
// Each file stands exactly at a cap, or one step past it.
#include "scene/FbxKit.h"
#include "scene/FbxSceneBuilder.h"
#include "scene/LevelLimits.h"
#include "tests/ScratchFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using fbxscene::kMaxFrameWork;
using fbxscene::kMaxMeshNodes;

const char* const kChannels[] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "RotationOffset", "RotationPivot",
                                 "ScalingOffset", "ScalingPivot", "PreRotation", "PostRotation"};

// An ASCII file of models, one shared one-triangle mesh and animation stacks,
// written record by record.
struct Text {
    std::string objects, links;
    long long nextId = 1;

    long long model(const std::string& name, long long parent, bool mesh)
    {
        const long long id = nextId++;
        objects += "\tModel: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + (mesh ? "Mesh" : "Null") +
                   "\" {\n\t}\n";
        link(id, parent);
        if (mesh) link(kGeometry, id);
        return id;
    }
    long long object(const char* record, const char* cls, const std::string& name = std::string())
    {
        const long long id = nextId++;
        objects += std::string("\t") + record + ": " + std::to_string(id) + ", \"" + cls + "::" + name +
                   "\", \"\" {\n\t}\n";
        return id;
    }
    void link(long long child, long long parent, const char* property = nullptr)
    {
        links += std::string("\tC: \"") + (property ? "OP" : "OO") + "\"," + std::to_string(child) + "," +
                 std::to_string(parent) + (property ? std::string(",\"") + property + "\"" : std::string()) + "\n";
    }
    // The property `toProperty` of `to` taken from `fromProperty` of `from`.
    void linkProperty(long long from, long long to, const std::string& fromProperty, const std::string& toProperty)
    {
        links += "\tC: \"PP\"," + std::to_string(from) + ",\"" + fromProperty + "\"," + std::to_string(to) + ",\"" +
                 toProperty + "\"\n";
    }
    // Curve nodes, without curves, on every channel of the node.
    std::vector<long long> channels(long long node)
    {
        std::vector<long long> values;
        for (const char* channel : kChannels) {
            values.push_back(object("AnimationCurveNode", "AnimCurveNode"));
            link(values.back(), node, channel);
        }
        return values;
    }
    // A stack of `layers` layers, each driving every channel of `node`; the
    // first one drives `firstOnly`'s as well.
    void stack(const std::string& name, long long layers, long long node, long long firstOnly = 0)
    {
        const long long id = object("AnimationStack", "AnimStack", name);
        const std::vector<long long> every = channels(node);
        const std::vector<long long> first = firstOnly ? channels(firstOnly) : std::vector<long long>();
        for (long long i = 0; i < layers; ++i) {
            const long long layer = object("AnimationLayer", "AnimLayer");
            link(layer, id);
            for (long long value : every) link(value, layer);
            for (long long value : i == 0 ? first : std::vector<long long>()) link(value, layer);
        }
    }
    std::string write(const std::string& name) const
    {
        const std::string path = scratchDir() + "/" + name + ".fbx";
        std::ofstream out(path);
        out << "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n"
            << "\tGeometry: " << kGeometry << ", \"Geometry::Tri\", \"Mesh\" {\n"
            << "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
            << "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
            << objects << "}\nConnections:  {\n" << links << "}\n";
        return path;
    }
    static constexpr long long kGeometry = 999999999;
};

std::string build(const std::string& path)
{
    SceneMemory memory;
    KFbxScene scene("");
    std::string error;
    if (!fbxscene::buildScene(scene, path, fbxscene::ImportSwitches(), memory, error))
        return error;
    return "built";
}

// The steps the evaluator takes for a frame of the file under "Take": every
// mesh node worked out at one time.
std::size_t frameSteps(const std::string& path)
{
    SceneMemory memory;
    KFbxScene scene("");
    std::string error;
    if (!fbxscene::buildScene(scene, path, fbxscene::ImportSwitches(), memory, error)) {
        ADD_FAILURE() << error;
        return 0;
    }
    KFbxAnimEvaluator* evaluator = scene.GetEvaluator();
    evaluator->SetContext(KFbxCast<KFbxAnimStack>(scene.FindSrcObject(KFbxAnimStack::ClassId, "Take", 0)));
    std::vector<KFbxNode*> open{scene.GetRootNode()};
    while (!open.empty()) {
        KFbxNode* node = open.back();
        open.pop_back();
        for (KFbxNode* child : node->children) open.push_back(child);
        if (node->GetMesh()) evaluator->GetNodeGlobalTransform(node, KTime(0));
    }
    return evaluator->work().steps();
}

TEST(FrameCaps, MeshNodesUpToTheCap)
{
    for (const std::size_t count : {kMaxMeshNodes, kMaxMeshNodes + 1}) {
        SCOPED_TRACE(count);
        Text file;
        for (std::size_t i = 0; i < count; ++i) file.model("M" + std::to_string(i), 0, true);
        const std::string path = file.write("meshes" + std::to_string(count));
        EXPECT_EQ(build(path), count <= kMaxMeshNodes ? "built"
                                                       : "The mesh nodes of " + path + " are more than the " +
                                                             std::to_string(kMaxMeshNodes) + " a level may hold");
    }
}

// A chain of 998 nodes with two mesh nodes at its foot: 1000 nodes a frame
// works out, the chain once. The chain's first node has all nine transform properties driven
// by every layer of "Take", as many layers as bring the work to the cap: a
// layer counts once a node, however many of its properties it drives. A
// node no mesh hangs below, driven by the first layer, costs the frame
// nothing; so does another stack, counted on its own. Past the cap by one: a
// second mesh node. A frame of the file at the cap does as much work.
TEST(FrameCaps, FrameWorkUpToTheCap)
{
    const long long chain = 998, framed = chain + 2;
    const long long layers = (static_cast<long long>(kMaxFrameWork) - framed) / 9;
    ASSERT_EQ(framed + 9 * layers, static_cast<long long>(kMaxFrameWork)) << "the file must stand at the cap";
    for (const bool past : {false, true}) {
        SCOPED_TRACE(past);
        Text file;
        long long parent = 0, first = 0;
        for (long long i = 1; i <= chain; ++i) {
            parent = file.model("C" + std::to_string(i), parent, false);
            if (i == 1) first = parent;
        }
        file.model("Foot", parent, true);
        file.model("Toe", parent, true);
        if (past) file.model("Second", 0, true);
        const long long aside = file.model("Aside", 0, false);
        file.stack("Take", layers, first, aside);
        file.stack("Other", 1, first);
        const std::string path = file.write(past ? "work_past" : "work_at");
        EXPECT_EQ(build(path), past ? "The animation \"Take\" of " + path + " would take more than the " +
                                          std::to_string(kMaxFrameWork) + " steps of work a frame may take"
                                    : "built");
        if (!past) {
            EXPECT_EQ(frameSteps(path), kMaxFrameWork);
        }
    }
}

// A linked property takes the value of the end of its chain of links under
// the whole stack: its links and the stack's layers count, whether a layer
// drives its node or not. 208 mesh nodes, 10 of them with their nine
// transform properties (each with a curve node of its own in the first of
// 110 layers) linked to the head of a chain of 999 more links, 1000 + 110
// steps each; but one property's link leads into a cycle, which counts the
// 1,001 links ufbx follows and blends its own curve node through the first
// layer: 208 + 89 x 1110 + 1001 + 1 steps, the cap. Past the cap by one: one
// of the properties linked through one link more. A frame of the file at the
// cap does as much work.
TEST(FrameCaps, LinkedPropertiesCountTheirLinksAndTheStack)
{
    const long long meshes = 208, linkedMeshes = 10, links = 1000, layers = 110;
    ASSERT_EQ(meshes + (9 * linkedMeshes - 1) * (links + layers) + 1001 + 1, static_cast<long long>(kMaxFrameWork))
        << "the file must stand at the cap";
    for (const bool past : {false, true}) {
        SCOPED_TRACE(past);
        Text file;
        const long long chain = file.model("Chain", 0, false);
        for (long long k = 1; k < links; ++k)
            file.linkProperty(chain, chain, "P" + std::to_string(k + 1), "P" + std::to_string(k));
        if (past) file.linkProperty(chain, chain, "P1", "Q");
        file.linkProperty(chain, chain, "C2", "C1");
        file.linkProperty(chain, chain, "C1", "C2");
        std::vector<long long> driven;
        for (long long i = 0; i < meshes; ++i) {
            const long long mesh = file.model("M" + std::to_string(i), 0, true);
            if (i >= linkedMeshes) continue;
            for (const long long value : file.channels(mesh)) driven.push_back(value);
            for (int c = 0; c < 9; ++c)
                file.linkProperty(chain, mesh, i == 1 && c == 0 ? "C1" : past && i == 0 && c == 0 ? "Q" : "P1",
                                  kChannels[c]);
        }
        const long long stack = file.object("AnimationStack", "AnimStack", "Take");
        for (long long i = 0; i < layers; ++i) {
            const long long layer = file.object("AnimationLayer", "AnimLayer");
            file.link(layer, stack);
            for (const long long value : i == 0 ? driven : std::vector<long long>()) file.link(value, layer);
        }
        const std::string path = file.write(past ? "linked_past" : "linked_at");
        EXPECT_EQ(build(path), past ? "The animation \"Take\" of " + path + " would take more than the " +
                                          std::to_string(kMaxFrameWork) + " steps of work a frame may take"
                                    : "built");
        if (!past) {
            EXPECT_EQ(frameSteps(path), kMaxFrameWork);
        }
    }
}

}  // namespace
