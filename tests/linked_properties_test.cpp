// A property linked to another one takes the value ufbx gives the end of its
// chain of links under the whole stack, whichever layers drive the node; a
// chain ufbx gives up on (too long, or running round) leaves the property its
// own animation. Each scene's mesh node "A" is worked out by the kit and
// compared with ufbx's own evaluation of the node under the whole stack, and
// again with a layer added that moves only another node.
#include "scene/FbxKit.h"
#include "scene/PropertyLinks.h"
#include "tests/KitImport.h"
#include "tests/ScratchFiles.h"
#include "tests/UfbxFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr long long kTicksPerSecond = 46186158000LL;

// An ASCII file of models, one stack "Take", its layers, curve nodes and
// property links, written record by record.
struct Scene {
    std::string objects, links;
    long long nextId = 1;
    long long stack = 0;

    static constexpr long long kGeometry = 999999999;

    long long node(const std::string& name, bool mesh, const std::string& properties = std::string())
    {
        const long long id = nextId++;
        objects += "\tModel: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + (mesh ? "Mesh" : "Null") +
                   "\" {\n\t\tProperties70:  {\n\t\t\tP: \"RotationActive\", \"bool\", \"\", \"\",1\n" + properties +
                   "\t\t}\n\t}\n";
        links += "\tC: \"OO\"," + std::to_string(id) + ",0\n";
        if (mesh) links += "\tC: \"OO\"," + std::to_string(kGeometry) + "," + std::to_string(id) + "\n";
        return id;
    }
    // A layer of "Take" with the blend mode and weight (percent) given, when they are.
    long long layer(int blendMode = -1, double weight = -1)
    {
        if (!stack) {
            stack = nextId++;
            objects += "\tAnimationStack: " + std::to_string(stack) + ", \"AnimStack::Take\", \"\" {\n\t}\n";
        }
        const long long id = nextId++;
        std::string props;
        if (blendMode >= 0) props += "\t\t\tP: \"BlendMode\", \"enum\", \"\", \"\"," + std::to_string(blendMode) + "\n";
        if (weight >= 0) props += "\t\t\tP: \"Weight\", \"Number\", \"\", \"A\"," + std::to_string(weight) + "\n";
        objects += "\tAnimationLayer: " + std::to_string(id) + ", \"AnimLayer::L" + std::to_string(id) +
                   "\", \"\" {\n" +
                   (props.empty() ? "" : "\t\tProperties70:  {\n" + props + "\t\t}\n") + "\t}\n";
        links += "\tC: \"OO\"," + std::to_string(id) + "," + std::to_string(stack) + "\n";
        return id;
    }
    // The property of the element driven in the layer: x from `from` at 0 s to
    // `to` at 1 s (constant when equal), y and z held at their values.
    void animate(long long layer, long long element, const std::string& property, std::array<double, 3> from,
                 double to)
    {
        const long long node = nextId++;
        std::string props;
        const char* channels[] = {"d|X", "d|Y", "d|Z"};
        for (int c = 0; c < 3; ++c)
            props += std::string("\t\t\tP: \"") + channels[c] + "\", \"Number\", \"\", \"A\"," +
                     std::to_string(from[c]) + "\n";
        objects += "\tAnimationCurveNode: " + std::to_string(node) +
                   ", \"AnimCurveNode::V\", \"\" {\n\t\tProperties70:  {\n" +
                   props + "\t\t}\n\t}\n";
        links += "\tC: \"OO\"," + std::to_string(node) + "," + std::to_string(layer) + "\n";
        links += "\tC: \"OP\"," + std::to_string(node) + "," + std::to_string(element) + ",\"" + property + "\"\n";
        if (from[0] == to) return;
        const long long curve = nextId++;
        objects += "\tAnimationCurve: " + std::to_string(curve) +
                   ", \"AnimCurve::\", \"\" {\n\t\tKeyTime: *2 {\n\t\t\ta: 0," + std::to_string(kTicksPerSecond) +
                   "\n\t\t}\n\t\tKeyValueFloat: *2 {\n\t\t\ta: " + std::to_string(from[0]) + "," + std::to_string(to) +
                   "\n\t\t}\n\t\tKeyAttrFlags: *1 {\n\t\t\ta: 4\n\t\t}\n"
                   "\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,218434821,0\n\t\t}\n"
                   "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: 2\n\t\t}\n\t}\n";
        links += "\tC: \"OP\"," + std::to_string(curve) + "," + std::to_string(node) + ",\"d|X\"\n";
    }
    // `to`'s property takes its value from `from`'s.
    void link(long long from, const std::string& fromProperty, long long to, const std::string& toProperty)
    {
        links += "\tC: \"PP\"," + std::to_string(from) + ",\"" + fromProperty + "\"," + std::to_string(to) + ",\"" +
                 toProperty + "\"\n";
    }
    std::string write(const std::string& name) const
    {
        const std::string path = scratchDir() + "/" + name + ".fbx";
        writeText(path, "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n"
                        "\tGeometry: " + std::to_string(kGeometry) + ", \"Geometry::Tri\", \"Mesh\" {\n"
                        "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
                        "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n" +
                            objects + "}\nConnections:  {\n" + links + "}\n");
        return path;
    }
};

// What A takes: B's translation (moved 0 -> 10 along x over the second by
// a layer that drives only B), straight or through a chain of `chain` links
// over properties P1 ... P<chain> of the node "Chain" (P<chain> moved as B
// is), or a cycle P1 -> P2 -> P1; B's translation, still at (3, 0, 0); a
// property B does not have; B's rotation, which a second layer composes
// over the first in the order B takes from C's, which a layer sets to ZXY;
// B's scaling, which a layer of blend mode 2 at 30 % blends over the first;
// B's translation, which an override layer at 50 % takes whole from 2 to 10,
// as ufbx takes an override layer whatever its weight.
enum class Source { B, Chain, Cycle, Still, Missing, Rotation, Scaling, Override };

struct Case {
    const char* name;
    Source source;
    int chain;           // links of the chain, A's own included
    bool ownCurve;       // A's translation has a curve node of its own, z at 7, in the base layer
    bool linkedOrder;    // A's RotationOrder taken from B's, which a layer driving only B sets to ZYX
    // A's rotation driven by a layer of its own of blend mode 7 at 50 %,
    // which ufbx takes whole, as it takes any layer of a mode it does not know.
    bool unknownModeOwnLayer;
    double xAtOne, zAtOne;  // A's place at 1 s as ufbx gives it
};

const Case kCases[] = {
    {"link only", Source::B, 1, false, false, false, 10, 0},
    {"link and own curve", Source::B, 1, true, false, false, 10, 0},
    {"link, and a layer of blend mode 7 of its own", Source::B, 1, true, false, true, 10, 0},
    {"linked RotationOrder", Source::B, 1, true, true, false, 10, 0},
    {"chain of 1,000 links", Source::Chain, 1000, true, false, false, 10, 0},
    {"chain of 1,001 links, the most ufbx follows", Source::Chain, 1001, true, false, false, 10, 0},
    {"chain of 1,002 links, which ufbx gives up on", Source::Chain, 1002, true, false, false, 0, 7},
    {"cycle", Source::Cycle, 0, true, false, false, 0, 7},
    {"link to a property that does not move", Source::Still, 1, true, false, false, 3, 0},
    {"link to a property the source does not have", Source::Missing, 1, true, false, false, 0, 0},
    {"link to a rotation composed in a linked order", Source::Rotation, 1, true, false, false, 0, 7},
    {"link to a scaling blended by a layer at 30 %", Source::Scaling, 1, true, false, false, 0, 7},
    {"link to a translation an override layer at 50 % moves", Source::Override, 1, true, false, false, 10, 0},
};

// A layer added at the end of the stack that moves only the node "C".
struct Elsewhere {
    const char* name;
    int blendMode;
    double weight;
};
const Elsewhere kElsewhere[] = {{"nothing else", -2, 0}, {"an override layer at 50 %", 1, 50},
                                {"a layer of blend mode 7 at 50 %", 7, 50}};

std::string writeCase(const Case& c, const Elsewhere& e, const std::string& fileName)
{
    Scene s;
    // Written out, as exporters write them: ufbx's transform leaves out a
    // property the file does not give, linked or not.
    const long long a = s.node("A", true,
                               "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,0\n"
                               "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",10,20,30\n"
                               "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1,1,1\n"
                               "\t\t\tP: \"RotationOrder\", \"enum\", \"\", \"\",0\n");
    const long long b = s.node("B", false,
                               c.source == Source::Still
                                   ? "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",3,0,0\n"
                                   : "");
    const long long other = s.node("C", false);
    const long long base = s.layer();
    const long long moving = s.layer();
    if (c.ownCurve) s.animate(base, a, "Lcl Translation", {0, 0, 7}, 0);
    if (c.source == Source::B) {
        s.animate(moving, b, "Lcl Translation", {0, 0, 0}, 10);
        s.link(b, "Lcl Translation", a, "Lcl Translation");
    } else if (c.source == Source::Still) {
        s.link(b, "Lcl Translation", a, "Lcl Translation");
    } else if (c.source == Source::Missing) {
        s.link(b, "Missing", a, "Lcl Translation");
    } else if (c.source == Source::Rotation) {
        s.animate(base, b, "Lcl Rotation", {10, 20, 30}, 10);
        s.animate(moving, b, "Lcl Rotation", {40, 50, 60}, 40);
        s.animate(moving, other, "RotationOrder", {4, 0, 0}, 4);
        s.link(other, "RotationOrder", b, "RotationOrder");
        s.link(b, "Lcl Rotation", a, "Lcl Rotation");
    } else if (c.source == Source::Scaling) {
        s.animate(base, b, "Lcl Scaling", {2, 2, 2}, 2);
        s.animate(s.layer(2, 30), b, "Lcl Scaling", {4, 1, 1}, 4);
        s.link(b, "Lcl Scaling", a, "Lcl Scaling");
    } else if (c.source == Source::Override) {
        s.animate(base, b, "Lcl Translation", {2, 0, 0}, 2);
        s.animate(s.layer(1, 50), b, "Lcl Translation", {0, 0, 0}, 10);
        s.link(b, "Lcl Translation", a, "Lcl Translation");
    } else {
        const long long chain = s.node("Chain", false);
        const int last = c.source == Source::Cycle ? 2 : c.chain;
        s.link(chain, "P1", a, "Lcl Translation");
        for (int k = 1; k < last; ++k)
            s.link(chain, "P" + std::to_string(k + 1), chain, "P" + std::to_string(k));
        if (c.source == Source::Cycle) s.link(chain, "P1", chain, "P2");
        else s.animate(moving, chain, "P" + std::to_string(last), {0, 0, 0}, 10);
    }
    if (c.linkedOrder) {
        // Turned by a layer composing its rotation over the base one, in
        // the order it takes from B.
        s.animate(base, a, "Lcl Rotation", {10, 20, 30}, 10);
        s.animate(moving, a, "Lcl Rotation", {40, 50, 60}, 40);
        s.animate(moving, b, "RotationOrder", {5, 0, 0}, 5);
        s.link(b, "RotationOrder", a, "RotationOrder");
    }
    if (c.unknownModeOwnLayer) s.animate(s.layer(7, 50), a, "Lcl Rotation", {50, 0, 0}, 50);
    if (e.blendMode != -2) s.animate(s.layer(e.blendMode, e.weight), other, "Lcl Translation", {0, 0, 0}, 5);
    return s.write(fileName);
}

using Matrix = std::array<std::array<double, 3>, 4>;  // the three axes, then the origin

Matrix kitGlobal(KFbxScene& scene, double seconds)
{
    KFbxAnimEvaluator* evaluator = scene.GetEvaluator();
    KFbxNode* a = findNode(scene.GetRootNode(), "A");
    EXPECT_NE(a, nullptr);
    if (!a) return {};
    const KFbxXMatrix m =
        evaluator->GetNodeGlobalTransform(a, KTime(static_cast<long long>(seconds * kTicksPerSecond)));
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 3; ++i) out[r][i] = m.Get(r, i);
    return out;
}

Matrix ufbxGlobal(const ufbx_scene& scene, double seconds)
{
    const ufbx_anim* anim = ufbx_find_anim_stack(&scene, "Take")->anim;
    const ufbx_transform t = ufbx_evaluate_transform(anim, ufbx_find_node(&scene, "A"), seconds);
    const ufbx_matrix m = ufbx_transform_to_matrix(&t);
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 3; ++i) out[r][i] = m.cols[r].v[i];
    return out;
}

void expectNear(const Matrix& got, const Matrix& want, const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[r][i], want[r][i], 1e-9) << what << ", column " << r << ", row " << i;
}

TEST(LinkedProperties, TakeWhatUfbxGivesUnderTheWholeStack)
{
    const double kTimes[] = {0.25, 0.5, 1.0};
    int file = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<Matrix> alone;
        for (const Elsewhere& e : kElsewhere) {
            SCOPED_TRACE(e.name);
            const std::string path = writeCase(c, e, "linked" + std::to_string(file++));
            UfbxFile reference(path);
            ASSERT_NE(reference.scene, nullptr) << reference.error;
            std::string error;
            KFbxScene* scene = kitImport(path, &error);
            ASSERT_NE(scene, nullptr) << error;
            scene->GetEvaluator()->SetContext(
                KFbxCast<KFbxAnimStack>(scene->FindSrcObject(KFbxAnimStack::ClassId, "Take", 0)));
            for (std::size_t k = 0; k < std::size(kTimes); ++k) {
                SCOPED_TRACE(kTimes[k]);
                const Matrix want = ufbxGlobal(*reference.scene, kTimes[k]);
                const Matrix got = kitGlobal(*scene, kTimes[k]);
                expectNear(got, want, "against ufbx");
                if (&e == kElsewhere) alone.push_back(got);
                else expectNear(got, alone[k], "against the scene without the other layer");
            }
            // ufbx's answer is what the case says it is.
            const Matrix atOne = ufbxGlobal(*reference.scene, 1.0);
            EXPECT_NEAR(atOne[3][0], c.xAtOne, 1e-9);
            EXPECT_NEAR(atOne[3][2], c.zAtOne, 1e-9);
            const ufbx_anim* anim = ufbx_find_anim_stack(reference.scene, "Take")->anim;
            EXPECT_EQ(ufbx_evaluate_prop(anim, &ufbx_find_node(reference.scene, "A")->element, "RotationOrder", 1.0)
                          .value_int,
                      c.linkedOrder ? UFBX_ROTATION_ORDER_ZYX : UFBX_ROTATION_ORDER_XYZ);
        }
    }
}

// A and B each take their rotation order from the other's rotation, which a
// second layer composes over the first in that order: ufbx's own evaluation
// of either would evaluate the other's rotation for its order, and so on
// until the stack runs out. The kit evaluates the end's rotation with the
// end's own order, once.
TEST(LinkedProperties, RotationOrdersTakenFromEachOthersRotation)
{
    Scene s;
    const std::string rotation = "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",10,20,30\n"
                                 "\t\t\tP: \"RotationOrder\", \"enum\", \"\", \"\",0\n";
    const long long a = s.node("A", true, rotation), b = s.node("B", true, rotation);
    const long long base = s.layer(), second = s.layer();
    for (const long long node : {a, b}) {
        s.animate(base, node, "Lcl Rotation", {10, 20, 30}, 10);
        s.animate(second, node, "Lcl Rotation", {40, 50, 60}, 40);
    }
    s.link(b, "Lcl Rotation", a, "RotationOrder");
    s.link(a, "Lcl Rotation", b, "RotationOrder");
    std::string error;
    KFbxScene* scene = kitImport(s.write("round"), &error);
    ASSERT_NE(scene, nullptr) << error;
    scene->GetEvaluator()->SetContext(
        KFbxCast<KFbxAnimStack>(scene->FindSrcObject(KFbxAnimStack::ClassId, "Take", 0)));
    for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        const KFbxXMatrix m =
            scene->GetEvaluator()->GetNodeGlobalTransform(findNode(scene->GetRootNode(), name), KTime(0));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m.Get(r, c)));
    }
}

// Properties linked into one chain share it: each link is followed once,
// however many properties lead into it. 50 nodes with their nine transform
// properties linked to the head of a chain of 999 more links: 1,449 links
// followed in all, not 450 x 1,000.
TEST(LinkedProperties, EachLinkIsFollowedOnce)
{
    constexpr int kNodes = 50, kChain = 1000;
    Scene s;
    const long long chain = s.node("Chain", false);
    for (int k = 1; k < kChain; ++k) s.link(chain, "P" + std::to_string(k + 1), chain, "P" + std::to_string(k));
    for (int i = 0; i < kNodes; ++i) {
        const long long node = s.node("N" + std::to_string(i), true);
        for (const fbxscene::TransformProperty& property : fbxscene::kTransformProperties)
            s.link(chain, "P1", node, property.name);
    }
    UfbxFile file(s.write("shared"));
    ASSERT_NE(file.scene, nullptr) << file.error;
    fbxscene::LinkResolver resolver(*file.scene);
    for (int i = 0; i < kNodes; ++i) {
        const ufbx_node* node = ufbx_find_node(file.scene, ("N" + std::to_string(i)).c_str());
        ASSERT_NE(node, nullptr);
        for (const fbxscene::TransformProperty& property : fbxscene::kTransformProperties) {
            const fbxscene::LinkResolver::End end =
                resolver.resolve(node->element, ufbx_find_prop(&node->element.props, property.name)->name.data);
            ASSERT_NE(end.last, nullptr);
            EXPECT_EQ(str(end.last->src_prop), "P" + std::to_string(kChain));
            EXPECT_EQ(end.links, std::uint32_t(kChain));
        }
    }
    EXPECT_EQ(resolver.steps(), std::size_t(kNodes * 9 + kChain - 1));
}

}  // namespace
