// Scenes as modelling tools write them: what the scene import must read the
// way the format says. Shared by the import tests and the fuzz seed corpus.
#pragma once

#include "tools/FbxAsciiWriter.h"
#include "tools/FbxBinaryWriter.h"

#include <string>
#include <vector>

namespace fixtures {

// Each scene is written in ASCII, in binary 7.4 with raw arrays and in
// binary 7.5 with packed ones.
enum class Form { Ascii, Binary74, Binary75Packed };

// The binary writer's options for a binary form.
inline fbxw::BinaryOptions binaryOptions(Form form)
{
    fbxw::BinaryOptions options;
    options.version = form == Form::Binary74 ? 7400 : 7500;
    options.compressArrays = form == Form::Binary75Packed;
    return options;
}

// Writes the scene in one form; false with the reason in *error.
inline bool writeForm(const fbxw::Scene& scene, const std::string& path, Form form, std::string* error)
{
    if (form == Form::Ascii) return fbxw::writeFbxAscii(scene, path, error);
    return fbxw::writeFbxBinary(scene, path, binaryOptions(form), error);
}

inline int greyMaterial(fbxw::Scene& scene)
{
    return scene.addMaterial(fbxw::Material::lambert("Grey", {0, 0, 0}, {1, 1, 1}));
}

// A triangle node with a grey material.
inline int meshNode(fbxw::Scene& scene, const std::string& name, int parent = -1)
{
    return scene.addNode(name, parent, scene.addMesh(fbxw::makeTriangle(name + "Geo")), greyMaterial(scene));
}

// "Pivoted": every offset and pivot, turned and scaled.
inline fbxw::Scene pivots()
{
    fbxw::Scene scene;
    fbxw::Node& p = scene.nodes[meshNode(scene, "Pivoted")];
    p.translation = {10, 0, 0};
    p.rotationOffset = {0, 5, 0};
    p.rotationPivot = {1, 0, 0};
    p.rotation = {0, 0, 90};
    p.scalingOffset = {0, 0, 2};
    p.scalingPivot = {0, 1, 0};
    p.scaling = {2, 2, 2};
    return scene;
}

// Pre-rotation, post-rotation and rotation orders, with and without RotationActive.
inline fbxw::Scene rotations()
{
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
    fbxw::Scene scene;
    for (const Setup& setup : setups) {
        fbxw::Node& n = scene.nodes[meshNode(scene, setup.name)];
        n.preRotation = setup.pre;
        n.postRotation = setup.post;
        n.rotation = setup.rotation;
        n.rotationOrder = setup.order;
        n.rotationActive = setup.active;
    }
    return scene;
}

// A child (T (1,0,0), R z 90) under a parent scaled (2,1,1), once per inherit type.
inline fbxw::Scene inheritTypes()
{
    fbxw::Scene scene;
    const char* names[] = {"RrSs", "RSrs", "Rrs"};
    for (int type = 0; type < 3; ++type) {
        const int parent = meshNode(scene, std::string("Parent") + names[type]);
        scene.nodes[parent].scaling = {2, 1, 1};
        const int child = meshNode(scene, names[type], parent);
        scene.nodes[child].translation = {1, 0, 0};
        scene.nodes[child].rotation = {0, 0, 90};
        scene.nodes[child].inheritType = type;
    }
    return scene;
}

// A model template with scaling 2, RotationActive and pre-rotation z 90;
// "Sparse" writes only its translation, "Full" everything but pre-rotation.
inline fbxw::Scene templated()
{
    fbxw::Scene scene;
    scene.modelTemplate = {
        {"Lcl Scaling", "Lcl Scaling", "", "A", {2, 2, 2}},
        {"RotationActive", "bool", "", "", {1}},
        {"PreRotation", "Vector3D", "Vector", "", {0, 0, 90}},
    };
    const int sparse = meshNode(scene, "Sparse");
    scene.nodes[sparse].onlyTranslation = true;
    scene.nodes[sparse].translation = {1, 0, 0};
    meshNode(scene, "Full");
    return scene;
}

// Over 2 s: "Swing" moves 0 -> 10 along x turning 0 -> 90 about its pivot
// (1,0,0); "Slide" moves the same way with a scaling offset (0,3,0); "Grow"
// scales 1 -> 3.
inline fbxw::Scene animatedPivots()
{
    fbxw::Scene scene;
    const int swing = meshNode(scene, "Swing");
    scene.nodes[swing].rotationPivot = {1, 0, 0};
    const int slide = meshNode(scene, "Slide");
    scene.nodes[slide].scalingOffset = {0, 3, 0};
    const int grow = meshNode(scene, "Grow");
    fbxw::AnimStack& take = scene.addAnimStack("Take", 0.0, 2.0);
    take.track(swing).translation = {{0.0, {0, 0, 0}}, {2.0, {10, 0, 0}}};
    take.track(swing).rotation = {{0.0, {0, 0, 0}}, {2.0, {0, 0, 90}}};
    take.track(slide).translation = {{0.0, {0, 0, 0}}, {2.0, {10, 0, 0}}};
    take.track(grow).scaling = {{0.0, {1, 1, 1}}, {2.0, {3, 3, 3}}};
    return scene;
}

// "Base" at (1,2,3) with a geometric translation, rotation and scaling; its
// child "Top" 100 above it.
inline fbxw::Scene geometric()
{
    fbxw::Scene scene;
    const int base = meshNode(scene, "Base");
    scene.nodes[base].translation = {1, 2, 3};
    scene.nodes[base].geometricTranslation = {10, 0, 0};
    scene.nodes[base].geometricRotation = {0, 0, 45};
    scene.nodes[base].geometricScaling = {3, 3, 3};
    const int top = meshNode(scene, "Top", base);
    scene.nodes[top].translation = {0, 0, 100};
    return scene;
}

// Two stacks; "Second" (take 1.5 s to 4 s, keys y 0 -> 8 from 1 s to 3 s) is active.
inline fbxw::Scene secondActive()
{
    fbxw::Scene scene;
    const int n = meshNode(scene, "Mover");
    scene.addAnimStack("First", 0.0, 2.0).track(n).translation = {{0.0, {0, 0, 0}}, {2.0, {2, 0, 0}}};
    scene.addAnimStack("Second", 1.5, 4.0).track(n).translation = {{1.0, {0, 0, 0}}, {3.0, {0, 8, 0}}};
    scene.activeStack = "Second";
    return scene;
}

// Stacks "Twin" (0 to 2 s) and "Twin" or "Other" (0 to 3 s), the first with
// or without a take; the timeline runs from 1 s to 4 s.
inline fbxw::Scene activeName(const std::string& active, bool twin, bool take)
{
    fbxw::Scene scene;
    const int n = meshNode(scene, "Mover");
    fbxw::AnimStack& first = scene.addAnimStack("Twin", 0.0, 2.0);
    first.hasTake = take;
    first.track(n).translation = {{0.0, {0, 0, 0}}, {2.0, {2, 0, 0}}};
    fbxw::AnimStack& second = scene.addAnimStack(twin ? "Twin" : "Other", 0.0, 3.0);
    second.track(n).translation = {{0.0, {0, 0, 5}}, {2.0, {0, 2, 5}}};
    scene.activeStack = active;
    scene.hasTimeSpan = true;
    scene.timeSpanStart = 1.0;
    scene.timeSpanStop = 4.0;
    return scene;
}

struct TextureCase {
    const char* node;
    std::string fileName, relative;
    std::vector<unsigned char> embedded;
};

// One textured box a case.
inline fbxw::Scene textures(const std::vector<TextureCase>& cases)
{
    fbxw::Scene scene;
    for (const TextureCase& c : cases) {
        fbxw::Material material = fbxw::Material::lambert(std::string(c.node) + "Look", {0, 0, 0}, {1, 1, 1});
        material.diffuseTexture = c.fileName;
        material.textureRelativeName = c.relative;
        material.embeddedTexture = c.embedded;
        const int m = scene.addMaterial(material);
        scene.addNode(c.node, -1, scene.addMesh(fbxw::makeBox(std::string(c.node) + "Geo", {0, 0, 0}, {1, 1, 1})),
                      m);
    }
    return scene;
}

// "Scaled": a Phong material with factors other than 1. "Two": a first
// material no polygon uses, then the used one. "ShareA"/"ShareB": one
// geometry, each node with its own material.
inline fbxw::Scene materials()
{
    fbxw::Scene scene;
    fbxw::Material scaled =
        fbxw::Material::phong("Scaled", {0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}, 20.0);
    scaled.ambientFactor = 0.5;
    scaled.diffuseFactor = 0.25;
    scaled.specularFactor = 2.0;
    scene.addNode("Scaled", -1, scene.addMesh(fbxw::makeTriangle("ScaledGeo")), scene.addMaterial(scaled));
    fbxw::Mesh box = fbxw::makeBox("TwoGeo", {0, 0, 0}, {1, 1, 1});
    box.polygonMaterials.assign(6, 1);
    const int two = scene.addNode("Two", -1, scene.addMesh(box),
                                  scene.addMaterial(fbxw::Material::lambert("Unused", {0, 0, 0}, {1, 0, 0})));
    scene.nodes[two].materials.push_back(scene.addMaterial(fbxw::Material::lambert("Used", {0, 0, 0}, {0, 0, 1})));
    const int shared = scene.addMesh(fbxw::makeTriangle("SharedGeo"));
    scene.addNode("ShareA", -1, shared, scene.addMaterial(fbxw::Material::lambert("Green", {0, 0, 0}, {0, 1, 0})));
    scene.addNode("ShareB", -1, shared, scene.addMaterial(fbxw::Material::lambert("Yellow", {0, 0, 0}, {1, 1, 0})));
    return scene;
}

// Only null nodes: "Empty" holding "Below".
inline fbxw::Scene nullOnly()
{
    fbxw::Scene scene;
    scene.addNode("Below", scene.addNode("Empty"));
    return scene;
}

// Over 2 s: "Mover" on the base layer goes x 0 -> 10 at y 4; a second
// layer "Offset", its BlendMode and Weight left out, holds x at 1.
inline fbxw::Scene additiveLayer()
{
    fbxw::Scene scene;
    const int n = meshNode(scene, "Mover");
    fbxw::AnimStack& take = scene.addAnimStack("Take", 0.0, 2.0);
    take.track(n).translation = {{0.0, {0, 4, 0}}, {2.0, {10, 4, 0}}};
    take.addLayer("Offset").track(n).translation = {{0.0, {1, 0, 0}}, {2.0, {1, 0, 0}}};
    return scene;
}

// "Held" sits at (10,4,0) on the base layer; a layer "Hold" of the given
// blend mode and weight (percent) holds it at (20,0,0).
inline fbxw::Scene overrideLayer(int blendMode, double weight)
{
    fbxw::Scene scene;
    const int n = meshNode(scene, "Held");
    fbxw::AnimStack& take = scene.addAnimStack("Take", 0.0, 2.0);
    take.track(n).translation = {{0.0, {10, 4, 0}}, {2.0, {10, 4, 0}}};
    fbxw::AnimLayer& layer = take.addLayer("Hold");
    layer.blendMode = blendMode;
    layer.weight = weight;
    layer.track(n).translation = {{0.0, {20, 0, 0}}, {2.0, {20, 0, 0}}};
    return scene;
}

// "Tcb": x keys 0, 10, 30 at 0, 1 and 2 s, every key cubic with TCB
// tangents of tension 0.5 (continuity and bias 0).
inline fbxw::Scene tcbCurve()
{
    fbxw::Scene scene;
    const int n = meshNode(scene, "Tcb");
    fbxw::NodeTrack& track = scene.addAnimStack("Take", 0.0, 2.0).track(n);
    track.translation = {{0.0, {0, 0, 0}}, {1.0, {10, 0, 0}}, {2.0, {30, 0, 0}}};
    track.keyAttrs = {fbxw::KeyAttr::tcb(0.5f)};
    return scene;
}

// "Step": x keys 2, 5, 9 at 0, 1 and 2 s, every key constant with
// constant-next.
inline fbxw::Scene constantNext()
{
    fbxw::Scene scene;
    const int n = meshNode(scene, "Step");
    fbxw::NodeTrack& track = scene.addAnimStack("Take", 0.0, 2.0).track(n);
    track.translation = {{0.0, {2, 0, 0}}, {1.0, {5, 0, 0}}, {2.0, {9, 0, 0}}};
    track.keyAttrs = {fbxw::KeyAttr::constant(true)};
    return scene;
}

// "Pictured" at (1,2,3), in a file whose header extension carries a 64 x 64
// RGB thumbnail (an array of type 'c' in binary).
inline fbxw::Scene thumbnail()
{
    fbxw::Scene scene;
    scene.nodes[meshNode(scene, "Pictured")].translation = {1, 2, 3};
    scene.thumbnail.size = 64;
    for (int i = 0; i < 64 * 64 * 3; ++i) scene.thumbnail.image.push_back(static_cast<unsigned char>(i * 7));
    return scene;
}

// "Mover" goes x 0 -> 200 over its 2 s take (linear keys, so x = 100 a
// second); the timeline runs from 0.5 s to 2.5 s. Every time is written in
// the given unit, ticks a second, which the file declares.
inline fbxw::Scene timeUnit(long long ticksPerSecond)
{
    fbxw::Scene scene;
    scene.ticksPerSecond = ticksPerSecond;
    const int n = meshNode(scene, "Mover");
    scene.addAnimStack("Take 001", 0.0, 2.0).track(n).translation = {{0.0, {0, 0, 0}}, {2.0, {200, 0, 0}}};
    scene.hasTimeSpan = true;
    scene.timeSpanStart = 0.5;
    scene.timeSpanStop = 2.5;
    return scene;
}

// A minimal document: null models 1..n, model i below model i - 1 (1 below
// the root), plus extra links ("\tC: ...\n" lines).
inline std::string nodeChain(int n, const std::string& extraLinks = std::string())
{
    std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n";
    for (int i = 1; i <= n; ++i)
        text += "\tModel: " + std::to_string(i) + ", \"Model::N" + std::to_string(i) + "\", \"Null\" {\n\t}\n";
    text += "}\nConnections:  {\n";
    for (int i = 1; i <= n; ++i) text += "\tC: \"OO\"," + std::to_string(i) + "," + std::to_string(i - 1) + "\n";
    return text + extraLinks + "}\n";
}

}  // namespace fixtures
