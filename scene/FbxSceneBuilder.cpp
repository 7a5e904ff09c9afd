#include "scene/FbxSceneBuilder.h"

#include "scene/FbxDocument.h"
#include "scene/FbxObjects.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

// What the kit scene takes from where:
// - From the document: the node tree (models linked to their parents, in link
//   order), each node's transform properties, its attribute (the linked
//   geometry or node attribute at "DefaultAttributeIndex", else the first),
//   its materials (in link order, used or not), the materials' raw colours and
//   "ShadingModel", the textures linked to each material property with their
//   file names and embedded bytes, the animation stacks with their layers,
//   curve nodes and curves, the take infos ("LocalTime"), the document's
//   "ActiveAnimStackName" and the global settings' "TimeSpanStart"/"TimeSpanStop".
//   Properties an object leaves out come from its type's property template.
// - From Assimp: the polygons of each mesh. Assimp gives every polygon corner
//   its own vertex, so those vertices are the control points, normals and
//   diffuse UVs map by control point, and polygons are triangles (grouped by
//   material; points and lines are dropped). Assimp's node tree follows the
//   same links, so its nodes are matched to ours one for one.
// - "ShadingModel": the property when the material has one, else the
//   material's "ShadingModel" record, "phong" and "lambert" in any case
//   read as "Phong" and "Lambert".

// Assimp as packaged checks its own invariants while it reads a file and
// aborts the process when one fails, which a damaged level file can trigger.
// Defined here, the check throws instead; Assimp's reader turns the exception
// into a failed read, and the import fails with its error text.
namespace Assimp {
void aiAssertViolation(const char* failedExpression, const char* file, int line);
void aiAssertViolation(const char* failedExpression, const char* file, int line)
{
    throw std::runtime_error(std::string("Assimp check failed: ") + (failedExpression ? failedExpression : "") +
                             " (" + (file ? file : "?") + ":" + std::to_string(line) + ")");
}
}  // namespace Assimp

namespace fbxscene {

namespace {

using fbxdoc::Link;
using fbxdoc::Object;
using fbxdoc::ObjectGraph;

const double kZero[3] = {0.0, 0.0, 0.0};
const double kOne[3] = {1.0, 1.0, 1.0};

std::string quoted(const std::string& name)
{
    return "\"" + name.substr(0, 80) + "\"";
}

bool isModel(const Object* object)
{
    return object && object->type == "Model";
}

// Files written on another system separate folders with backslashes.
std::string localPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The links that make the node tree: models linked to a model or to the root.
class NodeGraph {
public:
    NodeGraph(const ObjectGraph& graph) : graph_(graph) {}

    bool check(std::string& error)
    {
        for (const Object& object : graph_.objects()) {
            if (object.type != "Model") continue;
            int parents = 0;
            for (const Link* link : graph_.linksFrom(object.id)) {
                if (!link->property.empty()) continue;
                if (link->destination != graph_.rootId() && !isModel(graph_.object(link->destination))) continue;
                if (link->destination == object.id) {
                    error = "The node " + quoted(object.name) + " is its own child";
                    return false;
                }
                parent_[object.id] = link->destination;
                ++parents;
            }
            if (parents > 1) {
                error = "The node " + quoted(object.name) + " has more than one parent";
                return false;
            }
        }
        // Depth below the root of every model; a chain that comes back to
        // itself never reaches the root.
        std::map<long long, int> depth;
        for (const auto& [id, parentId] : parent_) {
            std::vector<long long> path;
            std::set<long long> onPath;
            long long at = id;
            int base = 0;
            for (;;) {
                if (depth.count(at)) {
                    base = depth[at];
                    break;
                }
                if (onPath.count(at)) {
                    error = "The node graph has a cycle through the node " + quoted(graph_.object(at)->name);
                    return false;
                }
                onPath.insert(at);
                path.push_back(at);
                auto up = parent_.find(at);
                if (up == parent_.end()) {
                    base = -1;  // not below the root
                    break;
                }
                if (up->second == graph_.rootId()) {
                    base = 0;
                    break;
                }
                at = up->second;
            }
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                base = base < 0 ? -1 : base + 1;
                depth[*it] = base;
                if (base > kMaxNodeDepth) {
                    error = "The node tree is nested deeper than " + std::to_string(kMaxNodeDepth) + " levels";
                    return false;
                }
            }
        }
        return true;
    }

private:
    const ObjectGraph& graph_;
    std::map<long long, long long> parent_;
};

class Builder {
public:
    Builder(KFbxScene& scene, const ObjectGraph& graph, const aiScene& meshes, const std::string& fileName,
            const Parts& parts, bool binary)
        : scene_(scene), graph_(graph), meshes_(meshes), folder_(folderOf(fileName)), parts_(parts), binary_(binary)
    {
    }

    bool build(std::string& error)
    {
        KFbxNode* root = scene_.GetRootNode();
        root->SetName("RootNode");
        if (!buildChildren(root, graph_.rootId(), meshes_.mRootNode, error)) return false;
        if (parts_.animation) buildAnimation();
        if (parts_.globalSettings) {
            const Object& settings = graph_.globalSettings();
            scene_.globalSettings.SetTimelineDefaultTimeSpan(KTimeSpan(
                KTime(settings.integer("TimeSpanStart", 0)), KTime(settings.integer("TimeSpanStop", 0))));
        }
        return true;
    }

private:

    // The models below id become children of parent; their Assimp nodes are
    // the children of theirs, in the same order (Assimp passes over effectors).
    bool buildChildren(KFbxNode* parent, long long id, const aiNode* theirs, std::string& error)
    {
        const std::vector<const Object*> models = graph_.sources(id, "Model");
        std::size_t matched = 0;
        for (const Object* model : models) {
            const bool effector = model->subclass == "IKEffector" || model->subclass == "FKEffector";
            const aiNode* their = nullptr;
            if (theirs && !effector) {
                if (matched >= theirs->mNumChildren ||
                    std::string(theirs->mChildren[matched]->mName.C_Str()).rfind(model->name, 0) != 0) {
                    error = "The meshes of the file cannot be matched to its node " + quoted(model->name);
                    return false;
                }
                their = theirs->mChildren[matched++];
            }
            KFbxNode* node = scene_.make<KFbxNode>(model->name);
            parent->addChild(node);
            nodeOf_[model->id] = node;
            readTransform(*model, node->transform);
            if (!attach(node, *model, their, error)) return false;
            if (parts_.materials)
                for (const Object* source : graph_.sources(model->id, "Material"))
                    node->materials.push_back(material(*source));
            if (!buildChildren(node, model->id, their, error)) return false;
        }
        if (theirs && matched != theirs->mNumChildren) {
            error = "The meshes of the file cannot be matched to its nodes";
            return false;
        }
        return true;
    }

    static void readTransform(const Object& model, KFbxNodeTransform& t)
    {
        model.vector3("Lcl Translation", kZero, t.translation);
        model.vector3("Lcl Rotation", kZero, t.rotation);
        model.vector3("Lcl Scaling", kOne, t.scaling);
        model.vector3("RotationOffset", kZero, t.rotationOffset);
        model.vector3("RotationPivot", kZero, t.rotationPivot);
        model.vector3("ScalingOffset", kZero, t.scalingOffset);
        model.vector3("ScalingPivot", kZero, t.scalingPivot);
        model.vector3("PreRotation", kZero, t.preRotation);
        model.vector3("PostRotation", kZero, t.postRotation);
        model.vector3("GeometricTranslation", kZero, t.geometricTranslation);
        model.vector3("GeometricRotation", kZero, t.geometricRotation);
        model.vector3("GeometricScaling", kOne, t.geometricScaling);
        const long long order = model.integer("RotationOrder", 0);
        t.rotationOrder = order >= 0 && order <= KFbxNodeTransform::eSphericXYZ ? static_cast<int>(order) : 0;
        t.rotationActive = model.integer("RotationActive", 0) != 0;
        const long long inherit = model.integer("InheritType", 0);
        t.inheritType = inherit >= 0 && inherit <= KFbxNodeTransform::eInheritRrs ? static_cast<int>(inherit) : 0;
    }

    // The node's attribute: the linked geometry or node attribute that
    // "DefaultAttributeIndex" names, else the first one.
    bool attach(KFbxNode* node, const Object& model, const aiNode* their, std::string& error)
    {
        std::vector<const Object*> candidates;
        for (const Link* link : graph_.linksTo(model.id)) {
            const Object* source = graph_.object(link->source);
            if (link->property.empty() && (source->type == "Geometry" || source->type == "NodeAttribute"))
                candidates.push_back(source);
        }
        if (candidates.empty()) return true;
        const long long index = model.integer("DefaultAttributeIndex", -1);
        const Object* chosen = index >= 0 && index < static_cast<long long>(candidates.size())
                                   ? candidates[static_cast<std::size_t>(index)]
                                   : candidates.front();
        KFbxNodeAttribute* attribute = this->attribute(*chosen);
        if (!attribute) return true;
        node->setAttribute(attribute);
        KFbxMesh* mesh = KFbxCast<KFbxMesh>(attribute);
        if (!mesh || !mesh->layers.empty()) return true;  // not a mesh, or filled already
        if (!their || their->mNumMeshes == 0) {
            error = "The mesh of the node " + quoted(model.name) + " cannot be read";
            return false;
        }
        fillMesh(*mesh, *their);
        return true;
    }

    KFbxNodeAttribute* attribute(const Object& object)
    {
        auto known = attributes_.find(object.id);
        if (known != attributes_.end()) return known->second;
        KFbxNodeAttribute* made = nullptr;
        if (object.type == "Geometry") {
            if (object.subclass == "Mesh") {
                auto* mesh = scene_.make<KFbxMesh>(object.name);
                mesh->scene = &scene_;
                made = mesh;
            } else if (object.subclass == "NurbsSurface" || object.subclass == "Nurb") {
                made = scene_.make<KFbxNurbsSurface>(object.name);
            } else if (object.subclass == "Patch") {
                made = scene_.make<KFbxPatch>(object.name);
            }
        } else if (object.subclass == "Camera") {
            made = scene_.make<KFbxCamera>(object.name);
        } else if (object.subclass == "Light") {
            made = scene_.make<KFbxLight>(object.name);
        }
        attributes_[object.id] = made;
        return made;
    }

    // The Assimp meshes of a node (one per material) as one mesh.
    void fillMesh(KFbxMesh& mesh, const aiNode& their)
    {
        bool anyNormals = false;
        bool anyUVs = false;
        for (unsigned i = 0; i < their.mNumMeshes; ++i) {
            const aiMesh& in = *meshes_.mMeshes[their.mMeshes[i]];
            anyNormals = anyNormals || in.HasNormals();
            anyUVs = anyUVs || in.HasTextureCoords(0);
        }
        auto layer = std::make_unique<KFbxLayer>();
        if (anyNormals) layer->normals = std::make_unique<KFbxLayerElementNormal>();
        if (anyUVs) layer->diffuseUVs = std::make_unique<KFbxLayerElementUV>();

        for (unsigned i = 0; i < their.mNumMeshes; ++i) {
            const aiMesh& in = *meshes_.mMeshes[their.mMeshes[i]];
            const int offset = mesh.GetControlPointsCount();
            for (unsigned v = 0; v < in.mNumVertices; ++v) {
                const aiVector3D& p = in.mVertices[v];
                mesh.controlPoints.emplace_back(p.x, p.y, p.z, 0.0);
                if (anyNormals) {
                    KFbxVector4 n;
                    if (in.HasNormals()) n = KFbxVector4(in.mNormals[v].x, in.mNormals[v].y, in.mNormals[v].z);
                    layer->normals->directArray.push_back(n);
                }
                if (anyUVs) {
                    KFbxVector2 uv;
                    if (in.HasTextureCoords(0)) {
                        uv[0] = in.mTextureCoords[0][v].x;
                        uv[1] = in.mTextureCoords[0][v].y;
                    }
                    layer->diffuseUVs->directArray.push_back(uv);
                }
            }
            for (unsigned f = 0; f < in.mNumFaces; ++f) {
                const aiFace& face = in.mFaces[f];
                if (face.mNumIndices < 3) continue;
                std::vector<int> corners;
                for (unsigned k = 0; k < face.mNumIndices; ++k)
                    corners.push_back(offset + static_cast<int>(face.mIndices[k]));
                mesh.addPolygon(corners);
            }
        }
        mesh.layers.push_back(std::move(layer));
    }

    KFbxSurfaceMaterial* material(const Object& object)
    {
        auto known = materials_.find(object.id);
        if (known != materials_.end()) return known->second;
        auto* made = scene_.make<KFbxSurfaceMaterial>(object.name);
        materials_[object.id] = made;

        std::string shading;
        if (const fbxdoc::Property* p = object.property("ShadingModel"); p && !p->values.empty()) {
            shading = object.text("ShadingModel");
        } else {
            shading = fbxdoc::shadingRecord(*object.record);
        }
        made->property("ShadingModel").stringValue = shading;

        // Raw colours, without their factors. A Lambert or Phong surface has
        // its colours even where the file leaves them to the defaults.
        const bool lambert = shading == "Lambert" || shading == "Phong";
        const bool phong = shading == "Phong";
        const double ambient[3] = {0.2, 0.2, 0.2}, diffuse[3] = {0.8, 0.8, 0.8}, specular[3] = {0.2, 0.2, 0.2};
        colour(object, *made, "AmbientColor", lambert ? ambient : nullptr);
        colour(object, *made, "DiffuseColor", lambert ? diffuse : nullptr);
        colour(object, *made, "SpecularColor", phong ? specular : nullptr);

        if (parts_.textures) {
            for (const Link* link : graph_.linksTo(object.id)) {
                const Object* source = graph_.object(link->source);
                if (link->property.empty() || source->type != "Texture") continue;
                made->property(link->property).sources.push_back(texture(*source));
            }
        }
        return made;
    }

    static void colour(const Object& object, KFbxSurfaceMaterial& material, const char* name,
                       const double* fallback)
    {
        const fbxdoc::Property* p = object.property(name);
        if (!p && !fallback) return;
        object.vector3(name, fallback ? fallback : kZero, material.property(name).double3);
    }

    KFbxTexture* texture(const Object& object)
    {
        auto known = textures_.find(object.id);
        if (known != textures_.end()) return known->second;
        auto* made = scene_.make<KFbxTexture>(object.name);
        textures_[object.id] = made;

        std::string stored = object.childText("FileName");
        std::string relative = object.childText("RelativeFilename");
        const std::vector<const Object*> videos = graph_.sources(object.id, "Video");
        const Object* video = videos.empty() ? nullptr : videos.front();
        if (video && stored.empty() && relative.empty()) {
            stored = videoFileName(*video);
            relative = video->childText("RelativeFilename");
        }
        stored = localPath(stored);
        relative = localPath(relative);
        made->relativeFileName = relative;
        if (fileExists(stored) || relative.empty()) made->fileName = stored;
        else made->fileName = !relative.empty() && relative[0] == '/' ? relative : folder_ + relative;
        if (video) made->content = content(*video);
        return made;
    }

    // Embedded bytes of a video: its own "Content", or that of another video
    // of the same file (exporters store each file's bytes once).
    std::vector<unsigned char> content(const Object& video) const
    {
        std::vector<unsigned char> bytes = contentOf(video);
        if (!bytes.empty()) return bytes;
        const std::string file = videoFileName(video);
        if (file.empty()) return bytes;
        for (const Object& other : graph_.objects()) {
            if (other.type != "Video" || other.id == video.id || videoFileName(other) != file) continue;
            bytes = contentOf(other);
            if (!bytes.empty()) break;
        }
        return bytes;
    }

    // Exporters spell it "FileName" or "Filename".
    static std::string videoFileName(const Object& video)
    {
        const std::string name = video.childText("FileName");
        return name.empty() ? video.childText("Filename") : name;
    }

    static std::vector<unsigned char> contentOf(const Object& video)
    {
        const fbxdoc::Record* record = video.record ? video.record->child("Content") : nullptr;
        if (!record) return {};
        std::string text;
        for (const fbxdoc::Value& value : record->values) {
            if (value.kind == fbxdoc::Value::Kind::Raw) return std::vector<unsigned char>(value.text.begin(), value.text.end());
            if (value.kind == fbxdoc::Value::Kind::String) text += value.text;
        }
        return decodeBase64(text);
    }

    void buildAnimation()
    {
        static const std::map<std::string, KFbxNodeChannel> kChannels = {
            {"Lcl Translation", KFbxNodeChannel::Translation},
            {"Lcl Rotation", KFbxNodeChannel::Rotation},
            {"Lcl Scaling", KFbxNodeChannel::Scaling},
            {"RotationOffset", KFbxNodeChannel::RotationOffset},
            {"RotationPivot", KFbxNodeChannel::RotationPivot},
            {"ScalingOffset", KFbxNodeChannel::ScalingOffset},
            {"ScalingPivot", KFbxNodeChannel::ScalingPivot},
            {"PreRotation", KFbxNodeChannel::PreRotation},
            {"PostRotation", KFbxNodeChannel::PostRotation},
        };
        for (const Object& stackObject : graph_.objects()) {
            if (stackObject.type != "AnimationStack") continue;
            auto* stack = scene_.make<KFbxAnimStack>(stackObject.name);
            for (const Object* layerObject : graph_.sources(stackObject.id, "AnimationLayer")) {
                auto* layer = scene_.make<KFbxAnimLayer>(layerObject->name);
                stack->layers.push_back(layer);
                for (const Object* curveNodeObject : graph_.sources(layerObject->id, "AnimationCurveNode")) {
                    for (const Link* target : graph_.linksFrom(curveNodeObject->id)) {
                        auto channel = kChannels.find(target->property);
                        auto node = nodeOf_.find(target->destination);
                        if (channel == kChannels.end() || node == nodeOf_.end()) continue;
                        layer->curveNodes[{node->second, channel->second}] = curveNode(*curveNodeObject);
                    }
                }
            }
            scene_.animStacks.push_back(stack);
        }
        for (const fbxdoc::Take& take : graph_.takes())
            scene_.takeInfos.push_back(
                KFbxTakeInfo{KString(take.name), KTimeSpan(KTime(take.localStart), KTime(take.localStop))});
        scene_.activeAnimStackName = KString(graph_.document().text("ActiveAnimStackName"));
    }

    KFbxAnimCurveNode* curveNode(const Object& object)
    {
        auto known = curveNodes_.find(object.id);
        if (known != curveNodes_.end()) return known->second;
        auto* made = scene_.make<KFbxAnimCurveNode>(object.name);
        curveNodes_[object.id] = made;
        static const char* const kComponents[3] = {"d|X", "d|Y", "d|Z"};
        for (int i = 0; i < 3; ++i) {
            const fbxdoc::Property* p = object.property(kComponents[i]);
            if (p && !p->values.empty() && p->values[0].isNumber()) made->values[i] = p->values[0].asReal();
        }
        for (const Link* link : graph_.linksTo(object.id)) {
            const Object* source = graph_.object(link->source);
            if (source->type != "AnimationCurve") continue;
            for (int i = 0; i < 3; ++i)
                if (link->property == kComponents[i]) made->curves[i] = curve(*source);
        }
        return made;
    }

    KFbxAnimCurve* curve(const Object& object)
    {
        auto known = curves_.find(object.id);
        if (known != curves_.end()) return known->second;
        auto* made = scene_.make<KFbxAnimCurve>(object.name);
        curves_[object.id] = made;
        auto array = [&](const char* name) -> const fbxdoc::Value* {
            const fbxdoc::Record* r = object.record->child(name);
            return r && !r->values.empty() && r->values[0].kind == fbxdoc::Value::Kind::Array ? &r->values[0]
                                                                                             : nullptr;
        };
        const fbxdoc::Value* times = array("KeyTime");
        const fbxdoc::Value* values = array("KeyValueFloat");
        if (!times || !values) return made;
        const std::vector<long long> t = times->integers();
        const std::vector<double> v = values->reals();
        const fbxdoc::Value* flagArray = array("KeyAttrFlags");
        const fbxdoc::Value* dataArray = array("KeyAttrDataFloat");
        const fbxdoc::Value* refCountArray = array("KeyAttrRefCount");
        const std::vector<long long> flags = flagArray ? flagArray->integers() : std::vector<long long>();
        const std::vector<double> data = dataArray ? dataArray->reals() : std::vector<double>();
        const std::vector<long long> refCounts = refCountArray ? refCountArray->integers() : std::vector<long long>();
        // Key attributes are shared by runs of keys: attribute a covers the
        // next refCounts[a] keys.
        const std::size_t count = std::min(t.size(), v.size());
        std::size_t attribute = 0;
        long long left = refCounts.empty() ? static_cast<long long>(count) : refCounts[0];
        for (std::size_t k = 0; k < count; ++k) {
            while (left <= 0 && attribute + 1 < refCounts.size()) left = refCounts[++attribute];
            KFbxAnimCurve::Key key;
            key.time = t[k];
            key.value = toSingle(v[k]);
            if (attribute < flags.size()) key.flags = static_cast<int>(flags[attribute]);
            for (int d = 0; d < 4; ++d) {
                const std::size_t at = 4 * attribute + static_cast<std::size_t>(d);
                if (at < data.size()) key.data[d] = toSingle(data[at]);
            }
            // The packed weights and velocities are bits, not numbers: the
            // binary form stores them as the bits of a float, the ASCII form
            // as the integer those bits make.
            for (int d = 2; d < 4 && !binary_; ++d) {
                const std::size_t at = 4 * attribute + static_cast<std::size_t>(d);
                if (at >= data.size()) continue;
                const std::uint32_t bits = static_cast<std::uint32_t>(fbxdoc::saturatedInteger(data[at]));
                std::memcpy(&key.data[d], &bits, sizeof bits);
            }
            --left;
            made->keys.push_back(key);
        }
        std::stable_sort(made->keys.begin(), made->keys.end(),
                         [](const KFbxAnimCurve::Key& a, const KFbxAnimCurve::Key& b) { return a.time < b.time; });
        return made;
    }

    KFbxScene& scene_;
    const ObjectGraph& graph_;
    const aiScene& meshes_;
    std::string folder_;
    Parts parts_;
    bool binary_;
    std::map<long long, KFbxNode*> nodeOf_;
    std::map<long long, KFbxNodeAttribute*> attributes_;
    std::map<long long, KFbxSurfaceMaterial*> materials_;
    std::map<long long, KFbxTexture*> textures_;
    std::map<long long, KFbxAnimCurveNode*> curveNodes_;
    std::map<long long, KFbxAnimCurve*> curves_;
};

}  // namespace

std::vector<unsigned char> decodeBase64(const std::string& text)
{
    std::vector<unsigned char> out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else continue;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

bool buildScene(KFbxScene& scene, const std::vector<unsigned char>& bytes, const std::string& fileName,
                const Parts& parts, std::string& error)
{
    fbxdoc::ReadOptions options;
    options.decodeArrays = {"KeyTime", "KeyValueFloat", "KeyAttrFlags", "KeyAttrDataFloat", "KeyAttrRefCount"};
    fbxdoc::Document document;
    if (!fbxdoc::readDocument(bytes.data(), bytes.size(), options, document, error)) return false;
    ObjectGraph graph;
    if (!graph.build(document, error)) return false;
    // The node graph is checked before Assimp walks it: Assimp follows the
    // links without a bound.
    NodeGraph nodes(graph);
    if (!nodes.check(error)) return false;

    Assimp::Importer reader;
    // One node per model, the transforms left to the document.
    reader.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    reader.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ANIMATIONS, false);
    reader.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
    reader.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
    reader.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_TEXTURES, false);
    // Points and lines are no surfaces; only triangles are kept.
    reader.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // No vertex joining, so every corner keeps its own vertex and its order.
    const unsigned flags = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure;
    const aiScene* read = nullptr;
    try {
        read = reader.ReadFileFromMemory(bytes.data(), bytes.size(), flags, "fbx");
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (!read) {
        error = reader.GetErrorString();
        if (error.empty()) error = "The file holds no readable scene";
        return false;
    }
    // A scene without meshes is marked incomplete, and is a scene all the same.
    if (!read->mRootNode) {
        error = "The file holds no scene";
        return false;
    }
    scene.Clear();
    if (Builder(scene, graph, *read, fileName, parts, document.binary).build(error)) return true;
    scene.Clear();
    return false;
}

}  // namespace fbxscene
