// The evaluator works each node out once a time and stack and takes its
// children from it: asked again at another time, under another stack, in
// another order, or for a node deeper than one already asked for, every
// answer must be what that time and stack give.
#include "scene/FbxKit.h"
#include "tests/KitImport.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

KTime seconds(double s)
{
    return KTime(static_cast<long long>(s * KTime::kTicksPerSecond));
}

std::array<double, 3> origin(const KFbxXMatrix& m)
{
    return {m.Get(3, 0), m.Get(3, 1), m.Get(3, 2)};
}

void expectNear(const std::array<double, 3>& got, const std::array<double, 3>& want)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "component " << i;
}

// "Top" moves x 0 -> 10 over 2 s in stack "Along" and y 0 -> 10 in stack
// "Up"; "Mid" stands 1 above it, "Deep" 1 along x from "Mid", "Side" 2
// along z from "Top". "Rrs" (inheriting without its parent's scaling) stands
// 1 along x from "Grow", which scales x 1 -> 3 over the same 2 s in "Along".
class EvaluatorMemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        fbxw::Scene scene;
        const int top = scene.addNode("Top");
        const int mid = scene.addNode("Mid", top);
        scene.nodes[mid].translation = {0, 1, 0};
        const int deep = scene.addNode("Deep", mid);
        scene.nodes[deep].translation = {1, 0, 0};
        const int side = scene.addNode("Side", top);
        scene.nodes[side].translation = {0, 0, 2};
        const int grow = scene.addNode("Grow");
        const int rrs = scene.addNode("Rrs", grow);
        scene.nodes[rrs].translation = {1, 0, 0};
        scene.nodes[rrs].inheritType = 2;
        fbxw::AnimStack& along = scene.addAnimStack("Along", 0.0, 2.0);
        along.track(top).translation = {{0.0, {0, 0, 0}}, {2.0, {10, 0, 0}}};
        along.track(grow).scaling = {{0.0, {1, 1, 1}}, {2.0, {3, 1, 1}}};
        scene.addAnimStack("Up", 0.0, 2.0).track(top).translation = {{0.0, {0, 0, 0}}, {2.0, {0, 10, 0}}};
        std::string error;
        path = writeScratchScene(scene, "memo");
        s = kitImport(path, &error);
        ASSERT_NE(s, nullptr) << error;
        evaluator = s->GetEvaluator();
        use("Along");
    }

    void use(const char* stack)
    {
        evaluator->SetContext(KFbxCast<KFbxAnimStack>(s->FindSrcObject(KFbxAnimStack::ClassId, stack, 0)));
    }

    std::array<double, 3> at(const char* node, double time)
    {
        KFbxNode* n = findNode(s->GetRootNode(), node);
        EXPECT_NE(n, nullptr) << node;
        return n ? origin(evaluator->GetNodeGlobalTransform(n, seconds(time))) : std::array<double, 3>{};
    }

    std::string path;
    KFbxScene* s = nullptr;
    KFbxAnimEvaluator* evaluator = nullptr;
};

TEST_F(EvaluatorMemo, EachTimeInTurnGivesItsOwnPlaces)
{
    expectNear(at("Deep", 1.0), {6, 1, 0});
    expectNear(at("Deep", 2.0), {11, 1, 0});
    expectNear(at("Side", 2.0), {10, 0, 2});
    expectNear(at("Deep", 1.0), {6, 1, 0});
    expectNear(at("Top", 1.0), {5, 0, 0});
    expectNear(at("Deep", 0.5), {3.5, 1, 0});
}

// The shallower node first, so the deeper one starts from an ancestor
// already worked out; then the other way round at another time.
TEST_F(EvaluatorMemo, ADeeperNodeStartsFromAnAncestorAlreadyWorkedOut)
{
    const struct {
        double time;
        std::array<const char*, 3> order;
    } cases[] = {
        {1.0, {"Side", "Deep", "Mid"}},
        {1.5, {"Mid", "Deep", "Side"}},
        {0.5, {"Deep", "Side", "Mid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const double x = 5.0 * c.time;
        for (const char* name : c.order) {
            SCOPED_TRACE(name);
            const std::string n = name;
            if (n == "Side") expectNear(at(name, c.time), {x, 0, 2});
            if (n == "Mid") expectNear(at(name, c.time), {x, 1, 0});
            if (n == "Deep") expectNear(at(name, c.time), {x + 1, 1, 0});
        }
    }
}

TEST_F(EvaluatorMemo, AnotherStackAtTheSameTimeMovesByItsOwnKeys)
{
    expectNear(at("Deep", 1.0), {6, 1, 0});
    use("Up");
    expectNear(at("Deep", 1.0), {1, 6, 0});
    expectNear(at("Side", 1.0), {0, 5, 2});
    use("Along");
    expectNear(at("Side", 1.0), {5, 0, 2});
    // No stack: the nodes' own transforms.
    evaluator->SetContext(nullptr);
    expectNear(at("Deep", 1.0), {1, 1, 0});
}

// Two scenes of one file number their nodes alike. The evaluator moves its
// own scene's nodes only: a node of the other scene stands where its own
// transform puts it, and neither scene's answer is taken for the other's.
TEST_F(EvaluatorMemo, ANodeOfAnotherSceneIsNotTakenForItsNamesake)
{
    std::string error;
    KFbxScene* other = kitImport(path, &error);
    ASSERT_NE(other, nullptr) << error;
    KFbxNode* otherDeep = findNode(other->GetRootNode(), "Deep");
    ASSERT_NE(otherDeep, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        expectNear(at("Deep", 1.0), {6, 1, 0});
        expectNear(origin(evaluator->GetNodeGlobalTransform(otherDeep, seconds(1.0))), {1, 1, 0});
    }
}

// A node that leaves out its parent's scaling takes it from the parent's
// answer at the same time: its place is scaled, its axes are not.
TEST_F(EvaluatorMemo, WithoutTheParentsScalingAtEachTime)
{
    const struct {
        double time;
        bool parentFirst;
    } cases[] = {{1.0, false}, {2.0, true}, {0.0, false}, {1.0, true}};
    KFbxNode* rrs = findNode(s->GetRootNode(), "Rrs");
    ASSERT_NE(rrs, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        if (c.parentFirst) expectNear(at("Grow", c.time), {0, 0, 0});
        const KFbxXMatrix m = evaluator->GetNodeGlobalTransform(rrs, seconds(c.time));
        expectNear(origin(m), {1.0 + c.time, 0, 0});
        expectNear({m.Get(0, 0), m.Get(1, 1), m.Get(2, 2)}, {1, 1, 1});
    }
}

// A frame works each node out once: M nodes below a chain of C nodes cost
// C + M nodes a time, not M x C, and nothing more asked again at that time.
TEST(EvaluatorWork, EachNodeOnceATime)
{
    constexpr int kChain = 50, kLeaves = 40;
    fbxw::Scene scene;
    int parent = -1;
    for (int i = 0; i < kChain; ++i) parent = scene.addNode("C" + std::to_string(i), parent);
    std::vector<std::string> leaves;
    for (int i = 0; i < kLeaves; ++i) {
        leaves.push_back("M" + std::to_string(i));
        scene.addNode(leaves.back(), parent);
    }
    scene.addAnimStack("Take", 0.0, 2.0).track(0).translation = {{0.0, {0, 0, 0}}, {2.0, {10, 0, 0}}};
    std::string error;
    KFbxScene* s = kitImport(writeScratchScene(scene, "work"), &error);
    ASSERT_NE(s, nullptr) << error;
    KFbxAnimEvaluator* evaluator = s->GetEvaluator();
    evaluator->SetContext(KFbxCast<KFbxAnimStack>(s->FindSrcObject(KFbxAnimStack::ClassId, "Take", 0)));
    const struct {
        double time;
        std::size_t nodes;  // worked out since the stack was set
    } frames[] = {{0.5, kChain + kLeaves}, {1.0, 2 * (kChain + kLeaves)}, {1.0, 2 * (kChain + kLeaves)}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.time);
        for (const std::string& leaf : leaves)
            expectNear(origin(evaluator->GetNodeGlobalTransform(findNode(s->GetRootNode(), leaf), seconds(frame.time))),
                       {5 * frame.time, 0, 0});
        EXPECT_EQ(evaluator->work().nodes, frame.nodes);
    }
}

// "Linked" takes its translation from "Source"'s through a link between the
// two properties, and ufbx lets the link win over Linked's own curve node on
// the base layer: Linked goes where the second layer, which drives only
// Source, takes Source (x 0 -> 10 over the second).
TEST(EvaluatorLayers, ALinkedPropertyFollowsTheLayersOfItsSource)
{
    const std::string path = scratchDir() + "/linked.fbx";
    std::ofstream(path) << R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXVersion: 7400
}
Objects:  {
	Model: 1, "Model::Source", "Null" {
	}
	Model: 2, "Model::Linked", "Null" {
	}
	AnimationStack: 10, "AnimStack::Take", "" {
	}
	AnimationLayer: 11, "AnimLayer::Base", "" {
	}
	AnimationLayer: 12, "AnimLayer::Second", "" {
	}
	AnimationCurveNode: 20, "AnimCurveNode::T", "" {
	}
	AnimationCurve: 21, "AnimCurve::", "" {
		KeyTime: *2 {
			a: 0,46186158000
		}
		KeyValueFloat: *2 {
			a: 0,10
		}
		KeyAttrFlags: *1 {
			a: 4
		}
		KeyAttrDataFloat: *4 {
			a: 0,0,218434821,0
		}
		KeyAttrRefCount: *1 {
			a: 2
		}
	}
	AnimationCurveNode: 30, "AnimCurveNode::T", "" {
	}
}
Connections:  {
	C: "OO",1,0
	C: "OO",2,0
	C: "OO",11,10
	C: "OO",12,10
	C: "OO",20,12
	C: "OP",21,20,"d|X"
	C: "OP",20,1,"Lcl Translation"
	C: "OO",30,11
	C: "OP",30,2,"Lcl Translation"
	C: "PP",1,"Lcl Translation",2,"Lcl Translation"
}
)";
    std::string error;
    KFbxScene* s = kitImport(path, &error);
    ASSERT_NE(s, nullptr) << error;
    KFbxAnimEvaluator* evaluator = s->GetEvaluator();
    evaluator->SetContext(KFbxCast<KFbxAnimStack>(s->FindSrcObject(KFbxAnimStack::ClassId, "Take", 0)));
    KFbxNode* linked = findNode(s->GetRootNode(), "Linked");
    KFbxNode* source = findNode(s->GetRootNode(), "Source");
    ASSERT_TRUE(linked && source);
    for (double time : {0.5, 1.0}) {
        SCOPED_TRACE(time);
        expectNear(origin(evaluator->GetNodeGlobalTransform(source, seconds(time))), {10 * time, 0, 0});
        expectNear(origin(evaluator->GetNodeGlobalTransform(linked, seconds(time))), {10 * time, 0, 0});
    }
}

}  // namespace
