#include "scene/FbxKit.h"

#include "platform/FileRead.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>

// What the import derives, where Assimp does not hand over the kit's value:
// - Control points: Assimp gives every polygon corner its own vertex, so the
//   control points are those vertices (one per corner) and the polygon-vertex
//   list indexes them. Normals and diffuse UVs map by control point, directly.
// - Polygons: Assimp triangulates; points and lines are dropped, so every
//   polygon is a triangle.
// - Node attribute: a mesh when Assimp gives the node meshes (all of a node's
//   meshes, one per material in Assimp, form one mesh), a camera or light when
//   Assimp has one of the node's name, otherwise none.
// - A node's materials: the materials of its meshes, in mesh order, without
//   repeats; Assimp's stand-in material for meshes without one is left out.
// - "ShadingModel": the file's "ShadingModel" property when Assimp passes it
//   on; otherwise "Phong" for Assimp's Phong shading mode and "Lambert" when
//   Assimp gives none. Colours are Assimp's (colour times its factor).
// - Textures: one per distinct file name in the scene; the file name is the
//   one Assimp gives (the file's "RelativeFilename").
// - Animation stacks: one per Assimp animation (stacks without curves are not
//   seen), keys relative to the stack's start; a stack's span is 0 to its
//   duration. Each stack has a take info of its name with that span.
// - "ActiveAnimStackName": the first stack's name, or empty without stacks.
// - Timeline span: the scene metadata "TimeSpanStart" and "TimeSpanStop".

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
} // namespace Assimp

namespace {

const char* const kImportSwitches[] = {
    "Import|AdvOptGrp|FileFormat|Fbx|Material",
    "Import|AdvOptGrp|FileFormat|Fbx|Texture",
    "Import|AdvOptGrp|FileFormat|Fbx|Link",
    "Import|AdvOptGrp|FileFormat|Fbx|Shape",
    "Import|AdvOptGrp|FileFormat|Fbx|Gobo",
    "Import|AdvOptGrp|FileFormat|Fbx|Animation",
    "Import|AdvOptGrp|FileFormat|Fbx|Global_Settings",
};

// Assimp's matrices act on column vectors; the kit's on row vectors.
KFbxXMatrix toKit(const aiMatrix4x4& m)
{
    KFbxXMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.Set(r, c, m[c][r]);
    return out;
}

aiMatrix4x4 fromKit(const KFbxXMatrix& m)
{
    aiMatrix4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = static_cast<ai_real>(m.Get(c, r));
    return out;
}

KTime secondsToTime(double seconds)
{
    KTime t;
    t.SetSecondDouble(seconds);
    return t;
}

// Index of the last key at or before time, or -1 before the first key.
template <class Key>
int keyBefore(const Key* keys, unsigned count, double time)
{
    int found = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (keys[i].mTime <= time) found = static_cast<int>(i);
        else break;
    }
    return found;
}

aiVector3D sampleVector(const aiVectorKey* keys, unsigned count, double time)
{
    const int i = keyBefore(keys, count, time);
    if (i < 0) return keys[0].mValue;
    if (static_cast<unsigned>(i) + 1 >= count) return keys[i].mValue;
    const aiVectorKey& a = keys[i];
    const aiVectorKey& b = keys[i + 1];
    const double span = b.mTime - a.mTime;
    const ai_real f = span > 0.0 ? static_cast<ai_real>((time - a.mTime) / span) : ai_real(0);
    return a.mValue + (b.mValue - a.mValue) * f;
}

aiQuaternion sampleRotation(const aiQuatKey* keys, unsigned count, double time)
{
    const int i = keyBefore(keys, count, time);
    if (i < 0) return keys[0].mValue;
    if (static_cast<unsigned>(i) + 1 >= count) return keys[i].mValue;
    const aiQuatKey& a = keys[i];
    const aiQuatKey& b = keys[i + 1];
    const double span = b.mTime - a.mTime;
    const ai_real f = span > 0.0 ? static_cast<ai_real>((time - a.mTime) / span) : ai_real(0);
    aiQuaternion out;
    aiQuaternion::Interpolate(out, a.mValue, b.mValue, f);
    return out.Normalize();
}

bool hasMaterialKey(const aiMaterial* material, const char* key)
{
    for (unsigned i = 0; i < material->mNumProperties; ++i)
        if (std::strcmp(material->mProperties[i]->mKey.C_Str(), key) == 0) return true;
    return false;
}

// Assimp gives meshes without a material a stand-in of its own.
bool isStandInMaterial(const aiMaterial* material)
{
    aiString name;
    if (material->Get(AI_MATKEY_NAME, name) != AI_SUCCESS) return false;
    return std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0 &&
           !hasMaterialKey(material, "$raw.ShadingModel") &&
           !hasMaterialKey(material, "$clr.ambient");
}

class SceneBuilder {
public:
    // Which parts of the file to take over, by the import switches.
    struct Parts {
        bool materials = true;
        bool textures = true;
        bool animation = true;
        bool globalSettings = true;
    };

    SceneBuilder(KFbxScene& scene, const aiScene& source, Parts parts)
        : scene_(scene), source_(source), parts_(parts) {}

    void build()
    {
        if (parts_.materials) buildMaterials();
        else materials_.assign(source_.mNumMaterials, nullptr);
        KFbxNode* root = scene_.GetRootNode();
        root->SetName(source_.mRootNode->mName.C_Str());
        root->localTransform = toKit(source_.mRootNode->mTransformation);
        nodesByName_.emplace(root->GetName(), root);
        fillNode(root, *source_.mRootNode);
        for (unsigned i = 0; i < source_.mRootNode->mNumChildren; ++i)
            buildNode(root, *source_.mRootNode->mChildren[i]);
        if (parts_.animation) buildAnimStacks();
        if (parts_.globalSettings) buildGlobalSettings();
    }

private:
    void buildMaterials()
    {
        for (unsigned i = 0; i < source_.mNumMaterials; ++i) {
            const aiMaterial* in = source_.mMaterials[i];
            if (isStandInMaterial(in)) {
                materials_.push_back(nullptr);
                continue;
            }
            aiString name;
            in->Get(AI_MATKEY_NAME, name);
            auto* material = scene_.make<KFbxSurfaceMaterial>(name.C_Str());

            aiString shading;
            int mode = 0;
            if (in->Get("$raw.ShadingModel", 0, 0, shading) == AI_SUCCESS)
                material->property("ShadingModel").stringValue = shading.C_Str();
            else if (in->Get(AI_MATKEY_SHADING_MODEL, mode) == AI_SUCCESS && mode == aiShadingMode_Phong)
                material->property("ShadingModel").stringValue = "Phong";
            else
                material->property("ShadingModel").stringValue = "Lambert";

            copyColour(in, AI_MATKEY_COLOR_AMBIENT, *material, "AmbientColor");
            copyColour(in, AI_MATKEY_COLOR_DIFFUSE, *material, "DiffuseColor");
            copyColour(in, AI_MATKEY_COLOR_SPECULAR, *material, "SpecularColor");

            const unsigned textureCount = parts_.textures ? in->GetTextureCount(aiTextureType_DIFFUSE) : 0;
            for (unsigned t = 0; t < textureCount; ++t) {
                aiString path;
                if (in->GetTexture(aiTextureType_DIFFUSE, t, &path) != AI_SUCCESS) continue;
                material->property("DiffuseColor").sources.push_back(texture(path.C_Str()));
            }
            materials_.push_back(material);
        }
    }

    static void copyColour(const aiMaterial* in, const char* key, unsigned type, unsigned index,
                           KFbxSurfaceMaterial& material, const char* name)
    {
        aiColor3D colour;
        if (in->Get(key, type, index, colour) != AI_SUCCESS) return;
        KFbxPropertyData& property = material.property(name);
        property.double3[0] = colour.r;
        property.double3[1] = colour.g;
        property.double3[2] = colour.b;
    }

    KFbxTexture* texture(const std::string& fileName)
    {
        auto found = textures_.find(fileName);
        if (found != textures_.end()) return found->second;
        auto* made = scene_.make<KFbxTexture>(fileName);
        made->fileName = fileName;
        textures_.emplace(fileName, made);
        return made;
    }

    void buildNode(KFbxNode* parent, const aiNode& in)
    {
        auto* node = scene_.make<KFbxNode>(in.mName.C_Str());
        node->localTransform = toKit(in.mTransformation);
        parent->addChild(node);
        nodesByName_.emplace(node->GetName(), node);
        fillNode(node, in);
        for (unsigned i = 0; i < in.mNumChildren; ++i) buildNode(node, *in.mChildren[i]);
    }

    void fillNode(KFbxNode* node, const aiNode& in)
    {
        if (in.mNumMeshes > 0) {
            std::vector<unsigned> key(in.mMeshes, in.mMeshes + in.mNumMeshes);
            KFbxMesh*& mesh = meshes_[key];
            if (!mesh) mesh = buildMesh(in.mName.C_Str(), key);
            node->setAttribute(mesh);
            for (unsigned index : key) {
                KFbxSurfaceMaterial* material = materials_[source_.mMeshes[index]->mMaterialIndex];
                if (material && std::find(node->materials.begin(), node->materials.end(), material) ==
                                    node->materials.end())
                    node->materials.push_back(material);
            }
            return;
        }
        for (unsigned i = 0; i < source_.mNumCameras; ++i)
            if (source_.mCameras[i]->mName == in.mName) {
                node->setAttribute(scene_.make<KFbxCamera>(in.mName.C_Str()));
                return;
            }
        for (unsigned i = 0; i < source_.mNumLights; ++i)
            if (source_.mLights[i]->mName == in.mName) {
                node->setAttribute(scene_.make<KFbxLight>(in.mName.C_Str()));
                return;
            }
    }

    KFbxMesh* buildMesh(const std::string& name, const std::vector<unsigned>& parts)
    {
        auto* mesh = scene_.make<KFbxMesh>(name);
        mesh->scene = &scene_;
        bool anyNormals = false;
        bool anyUVs = false;
        for (unsigned index : parts) {
            anyNormals = anyNormals || source_.mMeshes[index]->HasNormals();
            anyUVs = anyUVs || source_.mMeshes[index]->HasTextureCoords(0);
        }
        auto layer = std::make_unique<KFbxLayer>();
        if (anyNormals) layer->normals = std::make_unique<KFbxLayerElementNormal>();
        if (anyUVs) layer->diffuseUVs = std::make_unique<KFbxLayerElementUV>();

        for (unsigned index : parts) {
            const aiMesh& in = *source_.mMeshes[index];
            const int offset = mesh->GetControlPointsCount();
            for (unsigned v = 0; v < in.mNumVertices; ++v) {
                const aiVector3D& p = in.mVertices[v];
                mesh->controlPoints.emplace_back(p.x, p.y, p.z, 0.0);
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
                mesh->addPolygon(corners);
            }
        }
        mesh->layers.push_back(std::move(layer));
        return mesh;
    }

    void buildAnimStacks()
    {
        for (unsigned i = 0; i < source_.mNumAnimations; ++i) {
            const aiAnimation& in = *source_.mAnimations[i];
            auto* stack = scene_.make<KFbxAnimStack>(in.mName.C_Str());
            stack->ticksPerSecond = in.mTicksPerSecond > 0.0 ? in.mTicksPerSecond : 1.0;
            stack->localSpan = KTimeSpan(KTime(0), secondsToTime(in.mDuration / stack->ticksPerSecond));
            for (unsigned c = 0; c < in.mNumChannels; ++c) {
                auto node = nodesByName_.find(in.mChannels[c]->mNodeName.C_Str());
                if (node != nodesByName_.end()) stack->channels.emplace(node->second, in.mChannels[c]);
            }
            scene_.animStacks.push_back(stack);
            scene_.takeInfos.push_back(KFbxTakeInfo{KString(stack->GetName()), stack->localSpan});
        }
        if (!scene_.animStacks.empty()) scene_.activeAnimStackName = scene_.animStacks[0]->GetName();
    }

    void buildGlobalSettings()
    {
        const aiMetadata* meta = source_.mMetaData;
        if (!meta) return;
        long long start = 0;
        long long stop = 0;
        for (unsigned i = 0; i < meta->mNumProperties; ++i) {
            if (meta->mValues[i].mType != AI_UINT64) continue;
            const long long value = static_cast<long long>(*static_cast<uint64_t*>(meta->mValues[i].mData));
            if (std::strcmp(meta->mKeys[i].C_Str(), "TimeSpanStart") == 0) start = value;
            if (std::strcmp(meta->mKeys[i].C_Str(), "TimeSpanStop") == 0) stop = value;
        }
        scene_.globalSettings.SetTimelineDefaultTimeSpan(KTimeSpan(KTime(start), KTime(stop)));
    }

    KFbxScene& scene_;
    const aiScene& source_;
    Parts parts_;
    std::vector<KFbxSurfaceMaterial*> materials_;  // by Assimp index; null for the stand-in
    std::map<std::string, KFbxTexture*> textures_;
    std::map<std::vector<unsigned>, KFbxMesh*> meshes_;
    std::map<std::string, KFbxNode*> nodesByName_;  // the first node of each name
};

} // namespace

// ---- Values ----

double KTime::GetSecondDouble() const
{
    return static_cast<double>(ticks_) / static_cast<double>(kTicksPerSecond);
}

void KTime::SetSecondDouble(double seconds)
{
    ticks_ = std::llround(seconds * static_cast<double>(kTicksPerSecond));
}

KFbxXMatrix::KFbxXMatrix()
{
    SetIdentity();
}

void KFbxXMatrix::SetIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m_[r][c] = r == c ? 1.0 : 0.0;
}

KFbxXMatrix KFbxXMatrix::operator*(const KFbxXMatrix& other) const
{
    KFbxXMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += m_[r][k] * other.m_[k][c];
            out.m_[r][c] = sum;
        }
    return out;
}

// ---- Objects ----

bool KFbxObject::Is(KFbxClassId classId) const
{
    if (classId == classId_ || classId == KFbxClassId::Object) return true;
    if (classId != KFbxClassId::NodeAttribute) return false;
    switch (classId_) {
    case KFbxClassId::Mesh:
    case KFbxClassId::NurbsSurface:
    case KFbxClassId::Patch:
    case KFbxClassId::Camera:
    case KFbxClassId::Light:
        return true;
    default:
        return false;
    }
}

KFbxIOSettings::KFbxIOSettings(const char* name) : KFbxObject(ClassId, name ? name : "")
{
    for (const char* path : kImportSwitches) switches_.emplace(path, true);
}

KFbxIOSettings* KFbxIOSettings::Create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(std::make_unique<KFbxIOSettings>(name));
}

bool KFbxIOSettings::SetBoolProp(const char* path, bool value)
{
    auto found = switches_.find(path ? path : "");
    if (found == switches_.end()) return false;
    found->second = value;
    return true;
}

bool KFbxIOSettings::GetBoolProp(const char* path, bool defaultValue) const
{
    auto found = switches_.find(path ? path : "");
    return found == switches_.end() ? defaultValue : found->second;
}

KFbxSdkManager* KFbxSdkManager::Create()
{
    return new (std::nothrow) KFbxSdkManager();
}

void KFbxSdkManager::destroyObject(KFbxObject* object)
{
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [object](const std::unique_ptr<KFbxObject>& held) {
                                      return held.get() == object;
                                  }),
                   objects_.end());
}

KString KFbxProperty::GetName() const
{
    return data_ ? KString(data_->name) : KString();
}

KString KFbxProperty::GetString() const
{
    return data_ ? KString(data_->stringValue) : KString();
}

void KFbxProperty::GetDouble3(double out[3]) const
{
    for (int i = 0; i < 3; ++i) out[i] = data_ ? data_->double3[i] : 0.0;
}

int KFbxProperty::GetSrcObjectCount(KFbxClassId classId) const
{
    if (!data_) return 0;
    return static_cast<int>(std::count_if(data_->sources.begin(), data_->sources.end(),
                                           [classId](KFbxObject* o) { return o && o->Is(classId); }));
}

KFbxObject* KFbxProperty::GetSrcObject(KFbxClassId classId, int index) const
{
    if (!data_ || index < 0) return nullptr;
    for (KFbxObject* object : data_->sources) {
        if (!object || !object->Is(classId)) continue;
        if (index-- == 0) return object;
    }
    return nullptr;
}

KFbxProperty KFbxSurfaceMaterial::FindProperty(const char* name) const
{
    for (const auto& property : properties_)
        if (property->name == name) return KFbxProperty(property.get());
    return KFbxProperty();
}

KFbxPropertyData& KFbxSurfaceMaterial::property(const std::string& name)
{
    for (auto& property : properties_)
        if (property->name == name) return *property;
    properties_.push_back(std::make_unique<KFbxPropertyData>());
    properties_.back()->name = name;
    return *properties_.back();
}

KFbxNode* KFbxNodeAttribute::GetNode(int index) const
{
    if (index < 0 || index >= GetNodeCount()) return nullptr;
    return nodes[index];
}

KFbxLayerElementUV* KFbxLayer::GetUVs(int channel) const
{
    return channel == KFbxLayerElement::eDiffuseTextures ? diffuseUVs.get() : nullptr;
}

int KFbxMesh::GetPolygonSize(int polygon) const
{
    if (polygon < 0 || polygon >= GetPolygonCount()) return -1;
    const int end = polygon + 1 < GetPolygonCount() ? polygonStarts[polygon + 1] : GetPolygonVertexCount();
    return end - polygonStarts[polygon];
}

int KFbxMesh::GetPolygonVertex(int polygon, int corner) const
{
    const int size = GetPolygonSize(polygon);
    if (size < 0 || corner < 0 || corner >= size) return -1;
    return polygonVertices[polygonStarts[polygon] + corner];
}

bool KFbxMesh::GetPolygonVertexNormal(int polygon, int corner, KFbxVector4& normal) const
{
    const KFbxLayer* layer = GetLayer(0);
    const KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
    const int controlPoint = GetPolygonVertex(polygon, corner);
    if (!element || controlPoint < 0) return false;
    int index = -1;
    if (element->mappingMode == KFbxLayerElement::eByControlPoint) index = controlPoint;
    else if (element->mappingMode == KFbxLayerElement::eByPolygonVertex)
        index = polygonStarts[polygon] + corner;
    else return false;
    if (element->referenceMode != KFbxLayerElement::eDirect) {
        if (index >= static_cast<int>(element->indexArray.size())) return false;
        index = element->indexArray[index];
    }
    if (index < 0 || index >= static_cast<int>(element->directArray.size())) return false;
    normal = element->directArray[index];
    return true;
}

int KFbxMesh::GetTextureUVIndex(int polygon, int corner, int channel) const
{
    const KFbxLayer* layer = GetLayer(0);
    const KFbxLayerElementUV* element = layer ? layer->GetUVs(channel) : nullptr;
    if (!element || element->mappingMode != KFbxLayerElement::eByPolygonVertex) return -1;
    if (element->referenceMode == KFbxLayerElement::eDirect) return -1;
    if (GetPolygonVertex(polygon, corner) < 0) return -1;
    const int position = polygonStarts[polygon] + corner;
    if (position >= static_cast<int>(element->indexArray.size())) return -1;
    return element->indexArray[position];
}

KFbxLayer* KFbxMesh::GetLayer(int index)
{
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    return layers[index].get();
}

const KFbxLayer* KFbxMesh::GetLayer(int index) const
{
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    return layers[index].get();
}

void KFbxMesh::addPolygon(const std::vector<int>& corners)
{
    polygonStarts.push_back(GetPolygonVertexCount());
    polygonVertices.insert(polygonVertices.end(), corners.begin(), corners.end());
}

KFbxNode* KFbxNode::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount()) return nullptr;
    return children[index];
}

int KFbxNode::GetSrcObjectCount(KFbxClassId classId) const
{
    return classId == KFbxClassId::SurfaceMaterial || classId == KFbxClassId::Object
               ? static_cast<int>(materials.size())
               : 0;
}

KFbxObject* KFbxNode::GetSrcObject(KFbxClassId classId, int index) const
{
    if (index < 0 || index >= GetSrcObjectCount(classId)) return nullptr;
    return materials[index];
}

void KFbxNode::addChild(KFbxNode* child)
{
    child->parent = this;
    children.push_back(child);
}

void KFbxNode::setAttribute(KFbxNodeAttribute* nodeAttribute)
{
    attribute = nodeAttribute;
    if (nodeAttribute) nodeAttribute->nodes.push_back(this);
}

KFbxXMatrix KFbxAnimEvaluator::GetNodeLocalTransform(KFbxNode* node, KTime time) const
{
    if (!node) return KFbxXMatrix();
    const aiNodeAnim* channel = nullptr;
    if (context_) {
        auto found = context_->channels.find(node);
        if (found != context_->channels.end()) channel = found->second;
    }
    if (!channel) return node->localTransform;

    // Parts a channel has no keys for keep the node's own values.
    aiVector3D scaling, position;
    aiQuaternion rotation;
    fromKit(node->localTransform).Decompose(scaling, rotation, position);
    const double t = time.GetSecondDouble() * context_->ticksPerSecond;
    if (channel->mNumPositionKeys > 0)
        position = sampleVector(channel->mPositionKeys, channel->mNumPositionKeys, t);
    if (channel->mNumRotationKeys > 0)
        rotation = sampleRotation(channel->mRotationKeys, channel->mNumRotationKeys, t);
    if (channel->mNumScalingKeys > 0)
        scaling = sampleVector(channel->mScalingKeys, channel->mNumScalingKeys, t);
    return toKit(aiMatrix4x4(scaling, rotation, position));
}

KFbxXMatrix KFbxAnimEvaluator::GetNodeGlobalTransform(KFbxNode* node, KTime time, EPivotSet,
                                                      bool, bool) const
{
    // Row vectors: the node's own transform first, then each parent's.
    KFbxXMatrix global;
    for (KFbxNode* n = node; n; n = n->GetParent()) global = global * GetNodeLocalTransform(n, time);
    return global;
}

KFbxScene* KFbxScene::Create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(std::make_unique<KFbxScene>(name));
}

KFbxScene::KFbxScene(const char* name) : KFbxObject(ClassId, name ? name : "")
{
    Clear();
}

KFbxScene::~KFbxScene() = default;

void KFbxScene::Clear()
{
    evaluator_.reset();
    animStacks.clear();
    takeInfos.clear();
    activeAnimStackName = KString();
    globalSettings = KFbxGlobalSettings();
    objects_.clear();
    source.reset();
    root_ = make<KFbxNode>("RootNode");
}

void KFbxScene::FillAnimStackNameArray(std::vector<KString>& names) const
{
    names.clear();
    for (const KFbxAnimStack* stack : animStacks) names.emplace_back(stack->GetName());
}

int KFbxScene::GetSrcObjectCount(KFbxClassId classId) const
{
    return classId == KFbxClassId::AnimStack ? static_cast<int>(animStacks.size()) : 0;
}

KFbxObject* KFbxScene::GetSrcObject(KFbxClassId classId, int index) const
{
    if (index < 0 || index >= GetSrcObjectCount(classId)) return nullptr;
    return animStacks[index];
}

KFbxObject* KFbxScene::FindSrcObject(KFbxClassId classId, const char* name, int startIndex) const
{
    const int count = GetSrcObjectCount(classId);
    for (int i = std::max(startIndex, 0); i < count; ++i) {
        KFbxObject* object = GetSrcObject(classId, i);
        if (object && std::strcmp(object->GetName(), name ? name : "") == 0) return object;
    }
    return nullptr;
}

KFbxAnimEvaluator* KFbxScene::GetEvaluator()
{
    if (!evaluator_) evaluator_ = std::make_unique<KFbxAnimEvaluator>(this);
    return evaluator_.get();
}

KFbxTakeInfo* KFbxScene::GetTakeInfo(const KString& name)
{
    for (KFbxTakeInfo& info : takeInfos)
        if (info.mName == name) return &info;
    return nullptr;
}

KFbxImporter* KFbxImporter::Create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(std::make_unique<KFbxImporter>(name ? name : "", manager));
}

bool KFbxImporter::Initialize(const char* fileName, int, KFbxIOSettings* settings)
{
    initialized_ = false;
    settings_ = settings;
    fileName_ = fileName ? fileName : "";
    // Opened without blocking, and only a regular file is read on: a named
    // pipe without a writer would hold the start for good, and a folder or a
    // device is no scene.
    FileRead opened = FileRead::Ok;
    const int fd = openRegularFile(fileName_, opened);
    if (fd < 0) {
        error_ = opened == FileRead::NotRegular ? std::string("File is not a regular file")
                                                : std::string("File cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        error_ = std::string("File cannot be opened (") + std::strerror(errno) + ")";
        close(fd);
        return false;
    }
    errno = 0;
    std::fgetc(file);
    const bool unreadable = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (unreadable) {
        error_ = std::string("File cannot be read (") + std::strerror(readError) + ")";
        return false;
    }
    error_.clear();
    initialized_ = true;
    return true;
}

bool KFbxImporter::Import(KFbxScene* scene, bool)
{
    if (!initialized_ || !scene) {
        error_ = "The importer has no file to read";
        return false;
    }
    auto on = [this](const char* name) {
        const std::string path = std::string("Import|AdvOptGrp|FileFormat|Fbx|") + name;
        return !settings_ || settings_->GetBoolProp(path.c_str(), true);
    };

    Assimp::Importer reader;
    // Keep the file's own node tree: no helper nodes for pivots.
    reader.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    // Points and lines are no surfaces; only triangles are kept.
    reader.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // No vertex joining, so every corner keeps its own vertex and its order.
    const unsigned flags = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure;

    const aiScene* read = nullptr;
    try {
        read = reader.ReadFile(fileName_, flags);
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }
    if (!read) {
        error_ = reader.GetErrorString();
        if (error_.empty()) error_ = "The file holds no readable scene";
        return false;
    }
    if ((read->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !read->mRootNode) {
        error_ = "The file holds no complete scene";
        return false;
    }
    std::shared_ptr<const aiScene> owned(reader.GetOrphanedScene());
    scene->Clear();
    scene->source = owned;
    SceneBuilder::Parts parts;
    parts.materials = on("Material");
    parts.textures = on("Texture");
    parts.animation = on("Animation");
    parts.globalSettings = on("Global_Settings");
    SceneBuilder(*scene, *owned, parts).build();
    error_.clear();
    return true;
}

void KFbxImporter::Destroy(bool, bool)
{
    manager_->destroyObject(this);
}
