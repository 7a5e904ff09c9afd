// A small writer for FBX scenes: node tree, polygon meshes with per-corner
// normals and UVs, Lambert/Phong materials with an optional diffuse texture,
// and animation stacks with layers of translation/rotation/scaling curves.
// The scene becomes one tree of FBX records (tools/FbxRecords.h), written as
// FBX 7.4 ASCII here or in binary form by tools/FbxBinaryWriter.h.
//
// Used by the level builder and by tests that need small fixture scenes.
// The files follow the layout the FBX SDK writes.
//
// Usage:
//   fbxw::Scene scene;
//   int mesh = scene.addMesh(fbxw::makeBox("Box", {0,0,0}, {1,1,1}));
//   int mat  = scene.addMaterial(fbxw::Material::phong("Red", {0.2,0,0}, {1,0,0}, {1,1,1}));
//   int node = scene.addNode("Cube", -1 /*root*/, mesh, mat);
//   scene.nodes[node].translation = {5, 0, 0};
//   fbxw::AnimStack& take = scene.addAnimStack("Take 001", 0.0, 2.0);
//   take.track(node).translation = {{0.0, {5, 9, 0}}, {2.0, {5, 0, 0}}};
//   std::string error;
//   if (!fbxw::writeFbxAscii(scene, "cube.fbx", &error)) ...
//
// Link the CMake target `fbxwriter`; a test under tests/ that includes this
// header is linked with it automatically (see tools/CMakeLists.txt).
// Mesh corners keep their own vertices (no joining). Key times are written
// in FBX ticks from seconds, in the scene's time unit; the file's time mode
// is the default one.
#pragma once

#include "tools/FbxRecords.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fbxw {

// FBX time: 46186158000 ticks a second; newer files may declare 141120000.
constexpr long long kTicksPerSecond = 46186158000LL;
constexpr long long kNewTicksPerSecond = 141120000LL;
long long secondsToTicks(double seconds, long long ticksPerSecond = kTicksPerSecond);

// One mesh (FBX Geometry). Polygons may have any number of corners (3 or more).
struct Mesh {
    std::string name;
    std::vector<glm::dvec3> controlPoints;
    // Each polygon lists control-point indices, in counter-clockwise order
    // seen from the front.
    std::vector<std::vector<int>> polygons;
    // One normal per polygon corner, in polygon order (polygon 0's corners, then
    // polygon 1's, ...). Must match the total corner count.
    std::vector<glm::dvec3> normals;
    // Optional: one UV per polygon corner, same order as normals; empty = no UVs.
    std::vector<glm::dvec2> uvs;
    // Optional: material slot (index into the owning node's material list) per
    // polygon; empty = every polygon uses slot 0.
    std::vector<int> polygonMaterials;

    int cornerCount() const;
};

enum class ShadingModel { Lambert, Phong };

struct Material {
    std::string name;
    ShadingModel shading = ShadingModel::Lambert;
    glm::dvec3 ambient{0.0};
    glm::dvec3 diffuse{0.8};
    glm::dvec3 specular{0.0};  // written for Phong only
    double shininess = 20.0;   // Phong only
    // Diffuse texture file name as stored in the file (FileName and
    // RelativeFilename); empty = untextured.
    std::string diffuseTexture;
    // The texture's RelativeFilename when it differs from its FileName.
    std::string textureRelativeName;
    // Image bytes the file carries for the texture (an embedded medium).
    std::vector<unsigned char> embeddedTexture;
    // Factors written beside the colours (the colours are written as they are).
    double ambientFactor = 1.0;
    double diffuseFactor = 1.0;
    double specularFactor = 1.0;

    static Material lambert(const std::string& name, glm::dvec3 ambient, glm::dvec3 diffuse,
                            const std::string& texture = std::string());
    static Material phong(const std::string& name, glm::dvec3 ambient, glm::dvec3 diffuse,
                          glm::dvec3 specular, double shininess = 20.0,
                          const std::string& texture = std::string());
};

// A node (FBX Model). Its local transform is T * R * S with R the Euler
// rotation in degrees applied X first, then Y, then Z (FBX order XYZ).
struct Node {
    std::string name;
    int parent = -1;  // index into Scene::nodes; -1 = child of the root
    glm::dvec3 translation{0.0};
    glm::dvec3 rotation{0.0};  // degrees
    glm::dvec3 scaling{1.0};
    int mesh = -1;               // index into Scene::meshes; -1 = empty node (Null)
    std::vector<int> materials;  // indices into Scene::materials, slot order

    // The rest of the transform chain; each is written only when it differs
    // from the format's default, so plain nodes are written as before.
    glm::dvec3 rotationOffset{0.0};
    glm::dvec3 rotationPivot{0.0};
    glm::dvec3 scalingOffset{0.0};
    glm::dvec3 scalingPivot{0.0};
    glm::dvec3 preRotation{0.0};   // degrees
    glm::dvec3 postRotation{0.0};  // degrees
    glm::dvec3 geometricTranslation{0.0};
    glm::dvec3 geometricRotation{0.0};
    glm::dvec3 geometricScaling{1.0};
    int rotationOrder = 0;         // 0 XYZ, 1 XZY, 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX
    bool rotationActive = true;
    int inheritType = 1;           // 0 RrSs, 1 RSrs, 2 Rrs
    // Write only the translation (and the chain values above), leaving the
    // rest to the Model property template, as exporters do.
    bool onlyTranslation = false;
};

struct VectorKey {
    double time = 0.0;  // seconds
    glm::dvec3 value{0.0};
};

// How a key runs on to the next one: its flags, and the four data words the
// file keeps beside them.
struct KeyAttr {
    int flags = 0x4;  // linear
    // Right slope, next left slope, packed weights, packed velocities; for
    // TCB keys tension, continuity and bias. Kept as the words the file holds.
    std::uint32_t data[4] = {0, 0, 218434821, 0};

    // Constant (0x2): the key's value holds until the next key; with next
    // (0x100), the next key's value holds from just after this key.
    static KeyAttr constant(bool next);
    // Cubic (0x8) with TCB tangents (0x200).
    static KeyAttr tcb(float tension, float continuity = 0.0f, float bias = 0.0f);

    bool operator==(const KeyAttr& other) const;
};

// The 32-bit pattern of a float, as key attribute data holds it.
std::uint32_t floatWord(float value);

// Keys of one node in one layer. Keys must be sorted by time. A channel
// without keys is not animated.
struct NodeTrack {
    int node = -1;
    std::vector<VectorKey> translation;
    std::vector<VectorKey> rotation;  // degrees
    std::vector<VectorKey> scaling;
    // Key attributes, the same for each channel: none (every key linear),
    // one for every key, or one per key. Equal neighbours share one entry of
    // the file's attribute runs.
    std::vector<KeyAttr> keyAttrs;
};

// An animation layer blended over the ones before it. BlendMode and Weight
// are written only when set; left out, the format's defaults hold
// (additive, 100).
struct AnimLayer {
    std::string name;
    std::optional<int> blendMode;  // 0 additive, 1 override, 2 override passthrough
    std::optional<double> weight;  // percent, 0..100
    std::vector<NodeTrack> tracks;

    // The track of a node, created on first use. The reference lasts until the
    // next track is created.
    NodeTrack& track(int node);
};

struct AnimStack {
    std::string name;
    double start = 0.0;  // seconds
    double stop = 0.0;   // seconds
    // The base layer's tracks.
    std::vector<NodeTrack> tracks;
    // Layers after the base layer, in blending order.
    std::vector<AnimLayer> layers;
    // Whether "Takes" holds a take of this name (with start..stop as its LocalTime).
    bool hasTake = true;

    // The base layer's track of a node, created on first use. The reference
    // lasts until the next track is created.
    NodeTrack& track(int node);
    // The reference lasts until the next layer is added.
    AnimLayer& addLayer(const std::string& layerName);
};

// A property of the model template: name, type, label, flags and numbers,
// as in a "P:" line.
struct TemplateProperty {
    std::string name, type, label, flags;
    std::vector<double> numbers;
};

// A scene thumbnail, written into the header extension's scene info as some
// exporters do: a square image of size x size pixels, RGB (format 0) or
// RGBA (format 1), its bytes in an array of type 'c'.
struct Thumbnail {
    int format = 0;
    int size = 0;
    std::vector<unsigned char> image;  // empty: no thumbnail
};

struct Scene {
    std::vector<Node> nodes;  // siblings keep their relative order from this array
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<AnimStack> stacks;
    // Document's "ActiveAnimStackName"; empty = the first stack's name (or none).
    std::string activeStack;
    // The global settings' "TimeSpanStart"/"TimeSpanStop" in seconds; by
    // default the active stack's span.
    bool hasTimeSpan = false;
    double timeSpanStart = 0.0;
    double timeSpanStop = 0.0;
    // A property template for models, written into "Definitions" when not empty.
    std::vector<TemplateProperty> modelTemplate;
    Thumbnail thumbnail;
    // Ticks a second of every time in the file: kTicksPerSecond, the unit
    // files have always had, or kNewTicksPerSecond, which the header then
    // declares (FBXHeaderVersion 1004 with OtherFlags' TCDefinition).
    long long ticksPerSecond = kTicksPerSecond;

    int addMesh(Mesh mesh);
    int addMaterial(Material material);
    // Adds a node below parent (-1 = root), holding mesh with one material
    // (either may be -1). Returns its index.
    int addNode(const std::string& name, int parent = -1, int mesh = -1, int material = -1);
    // The reference lasts until the next stack is added.
    AnimStack& addAnimStack(const std::string& name, double start, double stop);
};

// Writes the scene as FBX 7.4 ASCII. Returns false (with a reason in *error,
// when given) if the scene is inconsistent or the file cannot be written.
bool writeFbxAscii(const Scene& scene, const std::string& path, std::string* error);

// Checks the scene without writing; same reasons as writeFbxAscii.
bool validateScene(const Scene& scene, std::string* error);

// The records of a scene that passes validateScene, the same for both forms.
std::vector<Record> sceneRecords(const Scene& scene);

// One face of an axis-aligned box lo..hi: its outward normal, its four corners
// counter-clockwise seen from outside (per axis 0 picks lo, 1 picks hi), and
// the two axes that world-scaled UVs follow.
struct BoxFace {
    glm::dvec3 normal;
    int corner[4][3];
    int u, v;
};
extern const BoxFace kBoxFaces[6];
// The 0..1 UVs of a face's four corners, in corner order.
extern const double kBoxFaceUv[4][2];
// Corner k of the face on the box lo..hi.
glm::dvec3 boxCorner(const BoxFace& face, int k, glm::dvec3 lo, glm::dvec3 hi);

// Helpers for fixtures: an axis-aligned box from lo to hi with 6 quads,
// outward normals and 0..1 UVs per face.
Mesh makeBox(const std::string& name, glm::dvec3 lo, glm::dvec3 hi);
// Appends the box's 6 faces to mesh (own control points per face).
void appendBox(Mesh& mesh, glm::dvec3 lo, glm::dvec3 hi, double uvScale = 0.0);
// One triangle (0,0,0), (1,0,0), (0,1,0), every corner with the given normal.
Mesh makeTriangle(const std::string& name, glm::dvec3 normal = {0, 0, 1});

}  // namespace fbxw
