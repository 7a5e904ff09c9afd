/*
 * Implements the kit's value helpers, class checks, import switches, manager, properties,
 * materials, mesh and node queries and the scene's lookups. The manager owns what it adopts until
 * destroyObject drops it, and a scene owns what it makes, keeping nodes and stacks at their scene
 * indices. Mesh queries all rest on polygonStarts and polygonVertices: a polygon's corners run
 * from its start to the next polygon's start, or to the end of the vertex list for the last one.
 * The scene's name lookups build ordered maps on first search and rebuild them whenever the list's
 * data pointer or size differs from what was recorded.
 */
#include "scene/FbxKit.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

// ---- Values ----

float toSingle(double value)
{
    // Compared in double so the test itself cannot overflow: 1e39 becomes +infinity and -1e39
    // becomes -infinity. A NaN fails both tests and goes on to the cast.
    if (value > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
    if (value < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

double KTime::GetSecondDouble() const
{
    // For example, 46186158000 ticks give 1.0 and 23093079000 ticks give 0.5.
    return static_cast<double>(ticks_) / static_cast<double>(kTicksPerSecond);
}

KFbxXMatrix::KFbxXMatrix()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m_[r][c] = r == c ? 1.0 : 0.0;
}

// ---- Objects ----

bool KFbxObject::Is(KFbxClassId classId) const
{
    // Every object is an Object. The only other parentage known here is that the five attribute
    // kinds are also NodeAttributes, which is what lets KFbxCast to an attribute accept a mesh or
    // a camera.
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
    // These four paths are the only ones SetBoolProp can change. GetBoolProp gives its default for
    // any other path.
    for (const char* path : {kImportMaterial, kImportTexture, kImportAnimation, kImportGlobalSettings})
        switches_.emplace(path, true);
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

KFbxSdkManager::KFbxSdkManager() = default;

KFbxSdkManager* KFbxSdkManager::Create()
{
    // A failed allocation gives null instead of throwing.
    return new (std::nothrow) KFbxSdkManager();
}

void KFbxSdkManager::destroyObject(KFbxObject* object)
{
    // Destroys the matching object through its unique_ptr. A pointer the manager does not hold
    // leaves the list unchanged.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [object](const std::unique_ptr<KFbxObject>& held) {
                                      return held.get() == object;
                                  }),
                   objects_.end());
}

KString KFbxProperty::GetString() const
{
    return data_ ? KString(data_->stringValue) : KString();
}

bool KFbxProperty::StringIs(std::string_view text) const
{
    return data_ && data_->stringValue == text;
}

void KFbxProperty::GetDouble3(double out[3]) const
{
    // An invalid handle fills all three with 0.0.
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
    // A negative index, like a missing property, gives null without touching the cache.
    if (!data_ || index < 0) return nullptr;
    // Go on from the last one found when asked for the next.
    const bool next = classId == lastClass_ && index == lastIndex_ + 1 && lastIndex_ >= 0;
    // When continuing, the scan resumes just past the last hit with nothing left to skip.
    // Otherwise it starts at the front and skips index matches. For example, indices 0, 1, 2 asked
    // in order each resume, while asking 5 after 2 starts over.
    std::size_t at = next ? lastPosition_ + 1 : 0;
    int left = next ? 0 : index;
    for (; at < data_->sources.size(); ++at) {
        KFbxObject* object = data_->sources[at];
        // Null entries and objects of other classes are not counted toward the index.
        if (!object || !object->Is(classId)) continue;
        if (left-- == 0) {
            lastClass_ = classId;
            lastIndex_ = index;
            lastPosition_ = at;
            return object;
        }
    }
    return nullptr;
}

KFbxProperty KFbxSurfaceMaterial::FindProperty(const char* name) const
{
    const auto found = properties_.find(std::string_view(name ? name : ""));
    return found == properties_.end() ? KFbxProperty() : KFbxProperty(&found->second);
}

KFbxPropertyData& KFbxSurfaceMaterial::property(const std::string& name)
{
    const auto found = properties_.find(name);
    // Looks the name up first, so a name is added only once and its data is never reset.
    return found != properties_.end() ? found->second : properties_.emplace(name, KFbxPropertyData()).first->second;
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
    // For example, with polygonStarts {0, 3} and 7 corners, polygon 0 has 3 corners and polygon 1
    // has 4.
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
    // Only by-control-point and by-polygon-vertex mapping are answered; any other mode gives
    // false. By polygon vertex, the index is the corner's position in polygonVertices.
    if (element->mappingMode == KFbxLayerElement::eByControlPoint) index = controlPoint;
    else if (element->mappingMode == KFbxLayerElement::eByPolygonVertex)
        index = polygonStarts[polygon] + corner;
    else return false;
    // Every mode other than direct reads through the index array. The entry it yields is
    // bounds-checked against the direct array below.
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
    // The index-array entry is returned as it stands, without a check against the direct array.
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

void KFbxMesh::addPolygon(std::initializer_list<int> corners)
{
    // Each start is the corner count before the insert, so starts stay ascending. For example,
    // addPolygon({0,1,2}) on an empty mesh records start 0 and three corners.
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
    // A node's only sources are its materials, counted for both SurfaceMaterial and Object.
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
    // Sets the parent link and appends the child. Any place the child had under an earlier parent
    // is left as it was.
    child->parent = this;
    children.push_back(child);
}

void KFbxNode::setAttribute(KFbxNodeAttribute* nodeAttribute)
{
    attribute = nodeAttribute;
    // Records the back-link that GetNode reads.
    if (nodeAttribute) nodeAttribute->nodes.push_back(this);
}

KFbxScene* KFbxScene::Create(KFbxSdkManager* manager, const char* name)
{
    KFbxScene* scene = manager->adopt(std::make_unique<KFbxScene>(name));
    // Set after adoption, so only scenes made through Create report a manager.
    scene->manager_ = manager;
    return scene;
}

KFbxScene::KFbxScene(const char* name) : KFbxObject(ClassId, name ? name : "")
{
    Clear();
}

void KFbxScene::Clear()
{
    // The share goes back first. The index records are nulled so the next search rebuilds, and the
    // root is made last so it takes scene index 0 again.
    memory_.giveBack();
    evaluator_.reset();
    animStacks.clear();
    takeInfos.clear();
    activeAnimStackName = KString();
    globalSettings = KFbxGlobalSettings();
    file.reset();
    links.reset();
    stacksByName_.clear();
    stacksIndexed_ = nullptr;
    stacksIndexedCount_ = 0;
    takesByName_.clear();
    takesIndexed_ = nullptr;
    takesIndexedCount_ = 0;
    objects_.clear();
    nodes_.clear();
    stacks_.clear();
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
    if (classId != KFbxClassId::AnimStack) return nullptr;
    if (stacksIndexed_ != animStacks.data() || stacksIndexedCount_ != animStacks.size()) {
        stacksByName_.clear();
        // Names as strcmp sees them: up to a NUL byte.
        for (std::size_t i = 0; i < animStacks.size(); ++i)
            if (animStacks[i]) stacksByName_[std::string_view(animStacks[i]->GetName())].push_back(static_cast<int>(i));
        stacksIndexed_ = animStacks.data();
        stacksIndexedCount_ = animStacks.size();
    }
    const auto found = stacksByName_.find(std::string_view(name ? name : ""));
    if (found == stacksByName_.end()) return nullptr;
    // A negative start counts as 0. For example, with positions {1, 4, 7} and start 2, the stack
    // at 4 is found.
    const auto at = std::lower_bound(found->second.begin(), found->second.end(), std::max(startIndex, 0));
    return at == found->second.end() ? nullptr : animStacks[static_cast<std::size_t>(*at)];
}

KFbxAnimEvaluator* KFbxScene::GetEvaluator()
{
    if (!evaluator_) evaluator_ = std::make_unique<KFbxAnimEvaluator>(*this);
    return evaluator_.get();
}

KFbxTakeInfo* KFbxScene::GetTakeInfo(const KString& name)
{
    if (takesIndexed_ != takeInfos.data() || takesIndexedCount_ != takeInfos.size()) {
        takesByName_.clear();
        // The first take of each name.
        for (std::size_t i = 0; i < takeInfos.size(); ++i) takesByName_.emplace(takeInfos[i].mName.view(), i);
        takesIndexed_ = takeInfos.data();
        takesIndexedCount_ = takeInfos.size();
    }
    const auto found = takesByName_.find(name.view());
    // The pointer points into takeInfos and is only good until that vector reallocates.
    return found == takesByName_.end() ? nullptr : &takeInfos[found->second];
}
