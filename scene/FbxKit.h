// The scene-file kit the scene import is written against: manager and import
// settings, importer, scene graph with meshes, layer elements, materials and
// textures, animation stacks, take infos and the animation evaluator.
//
// It is our own small layer over ufbx (third_party/ufbx), which reads the
// file; no type of ufbx shows here. Where ufbx's defaults differ from the
// kit's, the layer gives the kit's value; the import's files say what comes
// from where.
#pragma once

#include "scene/SceneMemory.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class KFbxSdkManager;
class KFbxScene;
class KFbxNode;

// The file a scene was filled from (scene/SceneFile.h), held by the scene;
// its nodes and stacks know their place in it.
class SceneFile;
namespace fbxscene {
struct LayerRuns;
class PropertyLinks;
}
// The place of a node or stack made by hand, in no file.
constexpr std::size_t kNotInFile = ~std::size_t(0);

// ---- Values ----

// A double as a float. Values beyond the float range, which a damaged file
// can give, become infinite instead of overflowing the conversion.
float toSingle(double value);

// Kit time: a signed 64-bit count of ticks, 46186158 ticks a millisecond,
// whatever unit the file counts in.
class KTime {
public:
    static constexpr long long kTicksPerMillisecond = 46186158LL;
    static constexpr long long kTicksPerSecond = 46186158000LL;

    constexpr KTime() = default;
    constexpr explicit KTime(long long ticks) : ticks_(ticks) {}

    constexpr long long Get() const { return ticks_; }
    double GetSecondDouble() const;

    friend constexpr bool operator==(KTime a, KTime b) { return a.ticks_ == b.ticks_; }
    friend constexpr bool operator!=(KTime a, KTime b) { return a.ticks_ != b.ticks_; }
    friend constexpr bool operator<(KTime a, KTime b) { return a.ticks_ < b.ticks_; }
    friend constexpr bool operator<=(KTime a, KTime b) { return a.ticks_ <= b.ticks_; }
    friend constexpr bool operator>(KTime a, KTime b) { return a.ticks_ > b.ticks_; }
    friend constexpr bool operator>=(KTime a, KTime b) { return a.ticks_ >= b.ticks_; }

private:
    long long ticks_ = 0;
};

class KTimeSpan {
public:
    KTimeSpan() = default;
    KTimeSpan(KTime start, KTime stop) : start_(start), stop_(stop) {}
    KTime GetStart() const { return start_; }
    KTime GetStop() const { return stop_; }

private:
    KTime start_;
    KTime stop_;
};

// Kit string; compared byte for byte.
class KString {
public:
    KString() = default;
    KString(const char* text) : text_(text ? text : "") {}
    KString(std::string text) : text_(std::move(text)) {}
    const char* Buffer() const { return text_.c_str(); }
    // All of it, NUL bytes too.
    std::string_view view() const { return text_; }
    friend bool operator==(const KString& a, const KString& b) { return a.text_ == b.text_; }
    friend bool operator!=(const KString& a, const KString& b) { return a.text_ != b.text_; }

private:
    std::string text_;
};

struct KFbxVector2 {
    double data[2] = {0.0, 0.0};
    double& operator[](int i) { return data[i]; }
    double operator[](int i) const { return data[i]; }
};

struct KFbxVector4 {
    double data[4] = {0.0, 0.0, 0.0, 0.0};
    KFbxVector4() = default;
    KFbxVector4(double x, double y, double z, double w = 0.0) : data{x, y, z, w} {}
    double& operator[](int i) { return data[i]; }
    double operator[](int i) const { return data[i]; }
};

// 4 x 4 doubles in the kit's layout: points are row vectors, so the
// translation sits in row 3.
class KFbxXMatrix {
public:
    KFbxXMatrix();  // identity
    double Get(int row, int column) const { return m_[row][column]; }
    void Set(int row, int column, double value) { m_[row][column] = value; }

private:
    double m_[4][4];
};

// ---- Objects ----

enum class KFbxClassId {
    Object,
    IOSettings,
    Importer,
    Scene,
    Node,
    NodeAttribute,
    Mesh,
    NurbsSurface,
    Patch,
    Camera,
    Light,
    SurfaceMaterial,
    Texture,
    AnimStack,
};

class KFbxObject {
public:
    KFbxObject(KFbxClassId classId, std::string name)
        : classId_(classId), name_(std::move(name)) {}
    virtual ~KFbxObject() = default;
    KFbxObject(const KFbxObject&) = delete;
    KFbxObject& operator=(const KFbxObject&) = delete;

    const char* GetName() const { return name_.c_str(); }
    // True for the object's own class and every class it derives from.
    bool Is(KFbxClassId classId) const;

private:
    KFbxClassId classId_;
    std::string name_;
};

// The object as T, or null when it is none.
template <class T>
T* KFbxCast(KFbxObject* object)
{
    return object && object->Is(T::ClassId) ? static_cast<T*>(object) : nullptr;
}

// Boolean switches by property path. The tree holds the import switches
// below, each of which decides what an import takes over, all on at first; a
// path it does not hold is refused.
class KFbxIOSettings : public KFbxObject {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::IOSettings;
    static constexpr const char* kImportMaterial = "Import|AdvOptGrp|FileFormat|Fbx|Material";
    static constexpr const char* kImportTexture = "Import|AdvOptGrp|FileFormat|Fbx|Texture";
    static constexpr const char* kImportAnimation = "Import|AdvOptGrp|FileFormat|Fbx|Animation";
    static constexpr const char* kImportGlobalSettings = "Import|AdvOptGrp|FileFormat|Fbx|Global_Settings";
    static KFbxIOSettings* Create(KFbxSdkManager* manager, const char* name);

    // False (and nothing changes) for a path the tree does not hold.
    bool SetBoolProp(const char* path, bool value);
    bool GetBoolProp(const char* path, bool defaultValue) const;

    explicit KFbxIOSettings(const char* name);

private:
    std::map<std::string, bool> switches_;
};

class KFbxSdkManager {
public:
    // Null when the manager cannot be made.
    static KFbxSdkManager* Create();

    void SetIOSettings(KFbxIOSettings* settings) { ioSettings_ = settings; }
    KFbxIOSettings* GetIOSettings() const { return ioSettings_; }

    // The memory the scenes imported under the manager share: a game
    // imports all its levels under one manager and holds them together.
    SceneMemory& sceneMemory() { return sceneMemory_; }
    std::size_t GetSceneMemoryLeft() const { return sceneMemory_.left(); }

    // Objects made under the manager live as long as it does, unless destroyed.
    template <class T>
    T* adopt(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        objects_.push_back(std::move(object));
        return raw;
    }
    void destroyObject(KFbxObject* object);

private:
    KFbxSdkManager();
    KFbxIOSettings* ioSettings_ = nullptr;
    // Before the objects, so that the scenes among them give their shares
    // back before it goes.
    SceneMemory sceneMemory_;
    std::vector<std::unique_ptr<KFbxObject>> objects_;
};

// Holds one texture file. After an import the file name points at the file
// found: the stored FileName when that file exists, else the
// RelativeFilename taken from the scene file's folder.
class KFbxTexture : public KFbxObject {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::Texture;
    explicit KFbxTexture(const std::string& name) : KFbxObject(ClassId, name) {}

    // Bytes held elsewhere: by the scene's file, which lives as long as the scene.
    struct Content {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        bool empty() const { return size == 0; }
    };

    const char* GetFileName() const { return fileName.c_str(); }
    // The image bytes when the scene file carries them; empty otherwise.
    Content GetEmbeddedContent() const { return content; }

    std::string fileName;
    Content content;
};

// One value of an object, with the objects connected to it; its object
// holds it under its name.
struct KFbxPropertyData {
    std::string stringValue;
    double double3[3] = {0.0, 0.0, 0.0};
    std::vector<KFbxObject*> sources;
};

// A handle to a property; invalid when the object has no property of that name.
class KFbxProperty {
public:
    KFbxProperty() = default;
    explicit KFbxProperty(const KFbxPropertyData* data) : data_(data) {}

    bool IsValid() const { return data_ != nullptr; }
    KString GetString() const;
    // The string value is that text, compared without a copy.
    bool StringIs(std::string_view text) const;
    // r, g, b of a colour.
    void GetDouble3(double out[3]) const;

    int GetSrcObjectCount(KFbxClassId classId) const;
    // Taken in turn (index one past the last asked for), each costs a step of
    // the list, not a walk from its start.
    KFbxObject* GetSrcObject(KFbxClassId classId, int index) const;

private:
    const KFbxPropertyData* data_ = nullptr;
    // Where the last GetSrcObject found its object.
    mutable KFbxClassId lastClass_ = KFbxClassId::Object;
    mutable int lastIndex_ = -1;
    mutable std::size_t lastPosition_ = 0;
};

// A material with its properties "ShadingModel" (string), "AmbientColor",
// "DiffuseColor" and "SpecularColor" (colours), each present only when the
// file gives it.
class KFbxSurfaceMaterial : public KFbxObject {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::SurfaceMaterial;
    // The format's colours for a Lambert or Phong surface that leaves them out.
    static constexpr double kDefaultAmbient[3] = {0.2, 0.2, 0.2};
    static constexpr double kDefaultDiffuse[3] = {0.8, 0.8, 0.8};
    static constexpr double kDefaultSpecular[3] = {0.2, 0.2, 0.2};
    explicit KFbxSurfaceMaterial(const std::string& name) : KFbxObject(ClassId, name) {}

    KFbxProperty FindProperty(const char* name) const;
    // Adds the property, or returns the one of that name.
    KFbxPropertyData& property(const std::string& name);

private:
    // By name: a material may be linked under any number of names.
    std::map<std::string, KFbxPropertyData, std::less<>> properties_;
};

class KFbxNodeAttribute : public KFbxObject {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::NodeAttribute;
    enum EAttributeType {
        eMesh = 4,
        eNurbsSurface = 5,
        ePatch = 6,
        eCamera = 7,
        eLight = 8,
    };

    KFbxNodeAttribute(KFbxClassId classId, const std::string& name, EAttributeType type)
        : KFbxObject(classId, name), type_(type) {}

    EAttributeType GetAttributeType() const { return type_; }
    // Nodes that hold this attribute, in scene order.
    int GetNodeCount() const { return static_cast<int>(nodes.size()); }
    KFbxNode* GetNode(int index = 0) const;
    KFbxScene* GetScene() const { return scene; }

    std::vector<KFbxNode*> nodes;
    KFbxScene* scene = nullptr;

private:
    EAttributeType type_;
};

// Attribute kinds that carry geometry the game does not convert.
class KFbxNurbsSurface : public KFbxNodeAttribute {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::NurbsSurface;
    explicit KFbxNurbsSurface(const std::string& name) : KFbxNodeAttribute(ClassId, name, eNurbsSurface) {}
};

class KFbxPatch : public KFbxNodeAttribute {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::Patch;
    explicit KFbxPatch(const std::string& name) : KFbxNodeAttribute(ClassId, name, ePatch) {}
};

class KFbxCamera : public KFbxNodeAttribute {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::Camera;
    explicit KFbxCamera(const std::string& name) : KFbxNodeAttribute(ClassId, name, eCamera) {}
};

class KFbxLight : public KFbxNodeAttribute {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::Light;
    explicit KFbxLight(const std::string& name) : KFbxNodeAttribute(ClassId, name, eLight) {}
};

// Per-corner or per-control-point data of a mesh layer.
class KFbxLayerElement {
public:
    enum EMappingMode {
        eNone = 0,
        eByControlPoint = 1,
        eByPolygonVertex = 2,
        eByPolygon = 3,
        eByEdge = 4,
        eAllSame = 5,
    };
    enum EReferenceMode {
        eDirect = 0,
        eIndex = 1,
        eIndexToDirect = 2,
    };
    // The layer element type of the diffuse-texture UV channel.
    static constexpr int eDiffuseTextures = 14;

    EMappingMode GetMappingMode() const { return mappingMode; }

    EMappingMode mappingMode = eByControlPoint;
    EReferenceMode referenceMode = eDirect;
};

template <class T>
class KFbxLayerElementTemplate : public KFbxLayerElement {
public:
    const std::vector<T>& GetDirectArray() const { return directArray; }

    std::vector<T> directArray;
    std::vector<int> indexArray;  // used by the index reference modes
};

using KFbxLayerElementNormal = KFbxLayerElementTemplate<KFbxVector4>;
using KFbxLayerElementUV = KFbxLayerElementTemplate<KFbxVector2>;

class KFbxLayer {
public:
    KFbxLayerElementNormal* GetNormals() const { return normals.get(); }
    // The UV element of a texture channel; only the diffuse channel is held.
    KFbxLayerElementUV* GetUVs(int channel = KFbxLayerElement::eDiffuseTextures) const;

    std::unique_ptr<KFbxLayerElementNormal> normals;
    std::unique_ptr<KFbxLayerElementUV> diffuseUVs;
};

// A polygon mesh: control points, polygons as runs of control-point indices
// (the polygon-vertex list), and layers.
class KFbxMesh : public KFbxNodeAttribute {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::Mesh;
    explicit KFbxMesh(const std::string& name) : KFbxNodeAttribute(ClassId, name, eMesh) {}

    int GetControlPointsCount() const { return static_cast<int>(controlPoints.size()); }
    KFbxVector4* GetControlPoints() { return controlPoints.data(); }

    int GetPolygonCount() const { return static_cast<int>(polygonStarts.size()); }
    int GetPolygonSize(int polygon) const;
    // Control-point index of corner k of polygon p; -1 when there is none.
    int GetPolygonVertex(int polygon, int corner) const;
    int GetPolygonVertexCount() const { return static_cast<int>(polygonVertices.size()); }

    // The layer-0 normal of corner k of polygon p; false when there is none.
    bool GetPolygonVertexNormal(int polygon, int corner, KFbxVector4& normal) const;
    // The index-array entry of the UV element of a channel for that corner,
    // when the element maps by polygon vertex through an index array; else -1.
    int GetTextureUVIndex(int polygon, int corner,
                          int channel = KFbxLayerElement::eDiffuseTextures) const;

    int GetLayerCount() const { return static_cast<int>(layers.size()); }
    KFbxLayer* GetLayer(int index);
    const KFbxLayer* GetLayer(int index) const;

    // Adds a polygon from control-point indices.
    void addPolygon(std::initializer_list<int> corners);

    std::vector<KFbxVector4> controlPoints;
    std::vector<int> polygonStarts;    // start of each polygon in polygonVertices
    std::vector<int> polygonVertices;  // control-point index of every corner
    std::vector<std::unique_ptr<KFbxLayer>> layers;
};

// A node's transform as the file gives it: rotations in degrees, pivots and
// offsets in the node's parent space. The local transform is
//   T * Roff * Rp * Rpre * R * Rpost^-1 * Rp^-1 * Soff * Sp * S * Sp^-1
// (column vectors). The geometric transform is not kept: the game never
// applies it.
struct KFbxNodeTransform {
    enum ERotationOrder { eEulerXYZ, eEulerXZY, eEulerYZX, eEulerYXZ, eEulerZXY, eEulerZYX, eSphericXYZ };
    enum EInheritType { eInheritRrSs, eInheritRSrs, eInheritRrs };

    double translation[3] = {0.0, 0.0, 0.0};
    double rotation[3] = {0.0, 0.0, 0.0};
    double scaling[3] = {1.0, 1.0, 1.0};
    double rotationOffset[3] = {0.0, 0.0, 0.0};
    double rotationPivot[3] = {0.0, 0.0, 0.0};
    double scalingOffset[3] = {0.0, 0.0, 0.0};
    double scalingPivot[3] = {0.0, 0.0, 0.0};
    double preRotation[3] = {0.0, 0.0, 0.0};
    double postRotation[3] = {0.0, 0.0, 0.0};
    int rotationOrder = eEulerXYZ;
    // Pre- and post-rotation and the rotation order count only while it is set.
    bool rotationActive = false;
    int inheritType = eInheritRrSs;
};

class KFbxNode : public KFbxObject {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::Node;
    explicit KFbxNode(const std::string& name) : KFbxObject(ClassId, name) {}

    int GetChildCount() const { return static_cast<int>(children.size()); }
    KFbxNode* GetChild(int index) const;
    KFbxNode* GetParent() const { return parent; }

    KFbxNodeAttribute* GetNodeAttribute() const { return attribute; }
    // The attribute in its typed form; null when it is of another type.
    KFbxMesh* GetMesh() const { return KFbxCast<KFbxMesh>(attribute); }
    KFbxNurbsSurface* GetNurbsSurface() const { return KFbxCast<KFbxNurbsSurface>(attribute); }
    KFbxPatch* GetPatch() const { return KFbxCast<KFbxPatch>(attribute); }

    // Connected objects of a class: the node's materials, in connection order.
    int GetSrcObjectCount(KFbxClassId classId) const;
    KFbxObject* GetSrcObject(KFbxClassId classId, int index) const;

    void addChild(KFbxNode* child);
    void setAttribute(KFbxNodeAttribute* nodeAttribute);

    KFbxNode* parent = nullptr;
    std::vector<KFbxNode*> children;
    KFbxNodeAttribute* attribute = nullptr;
    std::vector<KFbxSurfaceMaterial*> materials;
    // The node's own transform, used where no animation drives it.
    KFbxNodeTransform transform;
    // Its place in the scene's file, whose animated properties the evaluator
    // reads; kNotInFile for a node made by hand.
    std::size_t fileIndex = kNotInFile;

    // Its place among the nodes its scene made, which the evaluator keeps
    // its answers by; kNotInScene for a node made apart from a scene.
    static constexpr std::size_t kNotInScene = ~std::size_t(0);
    std::size_t sceneIndex() const { return sceneIndex_; }

private:
    friend class KFbxScene;
    std::size_t sceneIndex_ = kNotInScene;
};

class KFbxAnimStack : public KFbxObject {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::AnimStack;
    explicit KFbxAnimStack(const std::string& name) : KFbxObject(ClassId, name) {}

    // Its place in the scene's file, whose layers the evaluator blends;
    // kNotInFile for a stack made by hand.
    std::size_t fileIndex = kNotInFile;

private:
    friend class KFbxScene;
    // Its place among the stacks its scene made.
    std::size_t sceneIndex_ = ~std::size_t(0);
};

struct KFbxTakeInfo {
    KString mName;
    KTimeSpan mLocalTimeSpan;
};

class KFbxGlobalSettings {
public:
    void GetTimelineDefaultTimeSpan(KTimeSpan& span) const { span = timeline; }
    void SetTimelineDefaultTimeSpan(const KTimeSpan& span) { timeline = span; }

    KTimeSpan timeline;
};

// Node transforms at a time, from the animation stack set as the context.
// Each node is worked out once a time: asked again at the same time and
// stack, it and its ancestors give what they gave (a node changed by hand in
// between keeps its old answer until the time or the stack changes). The
// animation is its scene's: a node or stack of another scene counts as one
// made by hand.
class KFbxAnimEvaluator {
public:
    enum EPivotSet { eSourcePivot = 0 };

    explicit KFbxAnimEvaluator(const KFbxScene& scene);
    ~KFbxAnimEvaluator();

    void SetContext(KFbxAnimStack* stack);

    // The node's global transform at that time: its local transform under
    // its parent's global one, as its inherit type says. Only the source
    // pivot set exists; applyTarget and forceEvaluation change nothing.
    KFbxXMatrix GetNodeGlobalTransform(KFbxNode* node, KTime time,
                                       EPivotSet pivotSet = eSourcePivot,
                                       bool applyTarget = false,
                                       bool forceEvaluation = false) const;

    // The work done since SetContext, in the steps of a frame's work
    // (scene/LevelLimits.h): the nodes worked out; for each property
    // evaluated, the layers it went through (the node's own layers, or the
    // whole stack for the end of a link); and for each linked property taken,
    // the links to its end, which the import followed for it.
    struct Work {
        std::size_t nodes = 0;
        std::size_t layers = 0;
        std::size_t links = 0;
        std::size_t steps() const { return nodes + layers + links; }
    };
    const Work& work() const { return work_; }

private:
    // Which layers of the context stack drive each node
    // (scene/AnimationPlan.h); made on first use. Null when the stack has
    // no layers in the scene's file.
    const fbxscene::LayerRuns* plan() const;

    // The node's transform properties at that time, animation applied.
    KFbxNodeTransform GetNodeTransformAt(const KFbxNode* node, KTime time) const;

    // The answer for a node, kept so that a frame works out each node once,
    // its children from it: the global transform (column by column) and the
    // animated scaling, good while the stamp is the evaluator's (the same
    // time and stack).
    struct Answer {
        const KFbxNode* node = nullptr;
        unsigned long long stamp = 0;
        double global[16] = {};
        double scaling[3] = {};
    };
    // The node's answer when it is good; null otherwise.
    const Answer* known(const KFbxNode* node) const;
    void remember(const KFbxNode* node, const double global[16], const double scaling[3]) const;

    const KFbxScene& scene_;
    KFbxAnimStack* context_ = nullptr;
    mutable std::unique_ptr<fbxscene::LayerRuns> plan_;
    // By the nodes' scene index; only the scene's own nodes are kept.
    mutable std::vector<Answer> answers_;
    // Answers with this stamp were worked out at stampTime_.
    mutable unsigned long long stamp_ = 0;
    mutable unsigned long long lastStamp_ = 0;
    mutable KTime stampTime_;
    mutable std::vector<const KFbxNode*> chain_;  // kept to spare an allocation a call
    mutable Work work_;
};

class KFbxScene : public KFbxObject {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::Scene;
    static KFbxScene* Create(KFbxSdkManager* manager, const char* name);
    explicit KFbxScene(const char* name);

    KFbxNode* GetRootNode() const { return root_; }
    // One new name for each animation stack, in the scene's order.
    void FillAnimStackNameArray(std::vector<KString>& names) const;
    // The document's "ActiveAnimStackName".
    KString GetActiveAnimStackName() const { return activeAnimStackName; }

    // Connected objects of a class: the scene's animation stacks.
    int GetSrcObjectCount(KFbxClassId classId) const;
    KFbxObject* GetSrcObject(KFbxClassId classId, int index) const;
    // The first object of the class with that name from startIndex on, or null.
    KFbxObject* FindSrcObject(KFbxClassId classId, const char* name, int startIndex = 0) const;

    // Made on first request.
    KFbxAnimEvaluator* GetEvaluator();
    KFbxTakeInfo* GetTakeInfo(const KString& name);
    KFbxGlobalSettings& GetGlobalSettings() { return globalSettings; }

    // Empties the scene: a new root and nothing else; its share of the
    // scene memory goes back.
    void Clear();
    // Makes an object the scene owns.
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = object.get();
        objects_.push_back(std::move(object));
        if constexpr (std::is_base_of_v<KFbxNode, T>) {
            raw->sceneIndex_ = nodes_.size();
            nodes_.push_back(raw);
        }
        if constexpr (std::is_base_of_v<KFbxAnimStack, T>) {
            raw->sceneIndex_ = stacks_.size();
            stacks_.push_back(raw);
        }
        return raw;
    }
    // The nodes it made, root included, each at its scene index.
    std::size_t nodeCount() const { return nodes_.size(); }
    // True for a node or stack the scene made.
    bool holds(const KFbxNode* node) const
    {
        return node && node->sceneIndex_ < nodes_.size() && nodes_[node->sceneIndex_] == node;
    }
    bool holds(const KFbxAnimStack* stack) const
    {
        return stack && stack->sceneIndex_ < stacks_.size() && stacks_[stack->sceneIndex_] == stack;
    }

    std::vector<KFbxAnimStack*> animStacks;
    std::vector<KFbxTakeInfo> takeInfos;
    KString activeAnimStackName;
    KFbxGlobalSettings globalSettings;
    // The file it was filled from: the evaluator takes animated values from it.
    std::shared_ptr<const SceneFile> file;
    // Where the linked properties of the nodes a frame works out take their
    // values from, resolved by the import (scene/PropertyLinks.h).
    std::shared_ptr<const fbxscene::PropertyLinks> links;
    // Null for a scene made without one.
    KFbxSdkManager* GetManager() const { return manager_; }
    // What the scene holds of the scene memory: what its file took.
    const SceneMemoryShare& memory() const { return memory_; }
    // Takes over the share of the file it was filled from; the one it held
    // goes back.
    void holdMemory(SceneMemoryShare share) { memory_ = std::move(share); }

private:
    KFbxSdkManager* manager_ = nullptr;
    SceneMemoryShare memory_;
    KFbxNode* root_ = nullptr;
    std::vector<std::unique_ptr<KFbxObject>> objects_;
    std::vector<const KFbxNode*> nodes_;
    std::vector<const KFbxAnimStack*> stacks_;
    std::unique_ptr<KFbxAnimEvaluator> evaluator_;
    // Positions of the stacks and takes of each name, made on the first
    // search and again when the lists have changed: a file may hold any
    // number of stacks of one name. Ordered, so that no choice of names
    // can make the lookups slow as colliding hashes could.
    mutable std::map<std::string_view, std::vector<int>> stacksByName_;
    mutable KFbxAnimStack* const* stacksIndexed_ = nullptr;
    mutable std::size_t stacksIndexedCount_ = 0;
    std::map<std::string_view, std::size_t> takesByName_;
    const KFbxTakeInfo* takesIndexed_ = nullptr;
    std::size_t takesIndexedCount_ = 0;
};

class KFbxImporter : public KFbxObject {
public:
    static constexpr KFbxClassId ClassId = KFbxClassId::Importer;
    static KFbxImporter* Create(KFbxSdkManager* manager, const char* name);
    explicit KFbxImporter(const char* name, KFbxSdkManager* manager)
        : KFbxObject(ClassId, name), manager_(manager) {}

    // True when the file can be opened and read. fileFormat -1 lets the
    // reader be chosen from the file; settings may be null (all switches on).
    bool Initialize(const char* fileName, int fileFormat = -1,
                    KFbxIOSettings* settings = nullptr);
    // Fills the scene from the file; blocking. False when the file cannot be
    // parsed into a scene.
    bool Import(KFbxScene* scene, bool nonBlocking = false);
    const char* GetLastErrorString() const { return error_.c_str(); }
    // Removes the importer from its manager; the scene is untouched.
    void Destroy(bool recursive = false, bool dependents = false);

private:
    KFbxSdkManager* manager_;
    KFbxIOSettings* settings_ = nullptr;
    std::string fileName_;
    bool initialized_ = false;
    std::string error_;
};
