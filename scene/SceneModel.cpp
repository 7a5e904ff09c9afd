/*
 * Turns an imported FBX scene into GL-ready meshes. The constructor runs the steps in a fixed
 * order: it reads the animation stack names, loads every diffuse texture into textureIndex by
 * walking the node tree, selects the active stack (which sets currentTime), and then converts the
 * mesh nodes. The conversion goes depth-first in pre-order. For each mesh node, convertMesh
 * gathers control points, unit normals for each corner and UV indices. buildMesh then reads the
 * material colours, looks the texture up in textureIndex, charges the texture object against
 * g_levelTextureMemory, fills flat arrays and uploads them to GL buffers. The order matters
 * because buildMesh only looks textures up and globalTransform evaluates at currentTime.
 */
#include "scene/SceneModel.h"

#include "scene/TextureFiles.h"
#include "scene/TextureMemory.h"

#include <GL/glew.h>
#include <IL/il.h>

#include <cmath>
#include <iostream>
#include <unordered_set>

namespace {

// A colour the material does not give (or a mesh without one) takes the
// format's default for a Lambert or Phong surface.
void readColour(const KFbxSurfaceMaterial* material, const char* name, const double fallback[3],
                std::vector<float>& out)
{
    // Starts from the fallback, so a null material or an invalid property keeps the format's
    // default, and GetDouble3 overwrites all three channels when the property exists.
    double rgb[3] = {fallback[0], fallback[1], fallback[2]};
    if (material) {
        const KFbxProperty property = material->FindProperty(name);
        if (property.IsValid()) property.GetDouble3(rgb);
    }
    // Replaces out wholly, so it always ends with exactly three entries.
    out = {toSingle(rgb[0]), toSingle(rgb[1]), toSingle(rgb[2])};
}

// Only material index 0 counts; a null node or a node with no materials gives null, which
// buildMesh draws as Lambert with default colours.
KFbxSurfaceMaterial* firstMaterial(KFbxNode* node)
{
    if (!node || node->GetSrcObjectCount(KFbxSurfaceMaterial::ClassId) == 0) return nullptr;
    return KFbxCast<KFbxSurfaceMaterial>(node->GetSrcObject(KFbxSurfaceMaterial::ClassId, 0));
}

} // namespace

SceneModel::SceneModel(KFbxScene* fbxScene)
{
    // DevIL is told to put the first row of each image at the bottom left.
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ilInit();

    scene = fbxScene;
    // The names are filled before the loop below, which selects a stack by its index in this
    // array.
    scene->FillAnimStackNameArray(animStackNames);
    // Textures load before any mesh is built, because buildMesh only looks pictures up in
    // textureIndex and never loads one.
    loadTextures(scene->GetRootNode(), textures);

    // The name once, not a copy of it for every stack.
    const KString active = scene->GetActiveAnimStackName();
    // Each name equal to the active one is selected in turn; when none matches, animStack stays
    // null and the times keep their defaults.
    for (int i = 0; i < static_cast<int>(animStackNames.size()); ++i) {
        if (active == animStackNames[i]) selectAnimStack(i);
    }

    // Each mesh takes the current id and buildMesh then adds one, so ids run from 1 in conversion
    // order.
    nextMeshId = 1;
    // Conversion comes after selection, so globalTransform evaluates every node at the selected
    // stack's start time.
    convertNodes();
    animState = 2;
}

void SceneModel::loadTextures(KFbxNode* node, std::vector<TextureImage*>& images)
{
    // A material many nodes share has its textures walked once, not once for
    // each node.
    std::unordered_set<const KFbxSurfaceMaterial*> walked;
    // The generic lambda passes itself as self because a lambda cannot name itself. It walks the
    // node and every node below it, checking a node's own materials before its children.
    auto walk = [&](auto& self, KFbxNode* at) -> void {
        if (!at) return;

        const KFbxNodeAttribute* attribute = at->GetNodeAttribute();
        bool surface = false;
        if (attribute) {
            switch (attribute->GetAttributeType()) {
            // Only mesh, NURBS surface and patch nodes have their materials walked; every node is
            // still descended into.
            case KFbxNodeAttribute::eMesh: surface = at->GetMesh() != nullptr; break;
            case KFbxNodeAttribute::eNurbsSurface: surface = at->GetNurbsSurface() != nullptr; break;
            case KFbxNodeAttribute::ePatch: surface = at->GetPatch() != nullptr; break;
            default: break;
            }
        }
        if (surface) {
            const int materialCount = at->GetSrcObjectCount(KFbxSurfaceMaterial::ClassId);
            for (int m = 0; m < materialCount; ++m) {
                auto* material =
                    KFbxCast<KFbxSurfaceMaterial>(at->GetSrcObject(KFbxSurfaceMaterial::ClassId, m));
                // insert returns false as .second for a material met earlier in this call, so that
                // material is skipped; the set lasts for one loadTextures call only.
                if (!material || !walked.insert(material).second) continue;
                const KFbxProperty diffuse = material->FindProperty("DiffuseColor");
                // Only textures connected to DiffuseColor are loaded.
                if (!diffuse.IsValid()) continue;
                const int textureCount = diffuse.GetSrcObjectCount(KFbxTexture::ClassId);
                for (int t = 0; t < textureCount; ++t) {
                    auto* texture = KFbxCast<KFbxTexture>(diffuse.GetSrcObject(KFbxTexture::ClassId, t));
                    if (texture) loadTexture(texture, images);
                }
            }
        }

        for (int i = 0; i < at->GetChildCount(); ++i) self(self, at->GetChild(i));
    };
    walk(walk, node);
}

void SceneModel::loadTexture(KFbxTexture* texture, std::vector<TextureImage*>& images)
{
    // A texture that failed is said again for each material naming it, from
    // its file's remembered outcome.
    const auto known = textureIndex.find(texture);
    // Only a texture already mapped to a picture returns here. One mapped to null asks
    // g_levelTextureFiles again, which answers from the remembered outcome and repeats the console
    // line without reloading.
    if (known != textureIndex.end() && known->second) return;

    // A texture the scene file carries loads from its bytes; the file name
    // still names it in the console. A file named before, by this level or
    // another, is not loaded again.
    const KFbxTexture::Content embedded = texture->GetEmbeddedContent();
    // With no embedded content the texture loads from the named path; otherwise it loads from the
    // carried bytes, keyed by where those bytes lie.
    const TextureImage* image =
        embedded.empty() ? g_levelTextureFiles.file(texture->GetFileName(), texture)
                         : g_levelTextureFiles.embedded(embedded.data, embedded.size, texture->GetFileName(), texture);
    // Recorded even when null, so buildMesh finds the texture and draws the mesh untextured.
    textureIndex[texture] = image;
    // imagesHeld keeps a picture that several textures share at most once in images.
    if (image && imagesHeld.insert(image).second) images.push_back(const_cast<TextureImage*>(image));
}

void SceneModel::selectAnimStack(int index)
{
    // An index out of range changes nothing; the previous stack and times remain.
    if (animStackNames.empty() || index < 0 || index >= static_cast<int>(animStackNames.size()))
        return;
    // The stack is found by name. If it is not found, animStack becomes null while the previous
    // times stay.
    animStack = KFbxCast<KFbxAnimStack>(
        scene->FindSrcObject(KFbxAnimStack::ClassId, animStackNames[index].Buffer(), 0));
    if (!animStack) return;

    // Sets the evaluator's context, so later transform evaluations read this stack.
    scene->GetEvaluator()->SetContext(animStack);

    // The take's local span is preferred; without take info, the scene's default timeline span is
    // used.
    if (const KFbxTakeInfo* take = scene->GetTakeInfo(animStackNames[index])) {
        startTime = take->mLocalTimeSpan.GetStart();
        stopTime = take->mLocalTimeSpan.GetStop();
        std::cout << std::endl;
    } else {
        KTimeSpan timeline;
        scene->GetGlobalSettings().GetTimelineDefaultTimeSpan(timeline);
        startTime = timeline.GetStart();
        stopTime = timeline.GetStop();
    }
    // Rewinds to the start of the new span.
    currentTime = startTime;
    animState = 1;
}

std::vector<Mesh*> SceneModel::meshes() const
{
    // Copies the pointers only; the Mesh objects stay shared with meshList.
    return meshList;
}

void SceneModel::convertNodes()
{
    KFbxNode* root = scene->GetRootNode();
    // Only the root's children are converted, not the root's own attribute.
    if (!root) return;
    for (int i = 0; i < root->GetChildCount(); ++i) convertNodeTree(root->GetChild(i));
}

void SceneModel::convertNodeTree(KFbxNode* node)
{
    convertNode(node);
    // The node goes before its children, so meshList follows pre-order.
    for (int i = 0; i < node->GetChildCount(); ++i) convertNodeTree(node->GetChild(i));
}

void SceneModel::convertNode(KFbxNode* node)
{
    const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return;
    // Only eMesh nodes become meshes; NURBS surfaces and patches, though their textures load, give
    // no Mesh.
    if (attribute->GetAttributeType() == KFbxNodeAttribute::eMesh) convertMesh(node);
}

void SceneModel::convertMesh(KFbxNode* node)
{
    KFbxMesh* mesh = node->GetMesh();
    // A mesh with no control points yields no Mesh and uses no id.
    if (!mesh || mesh->GetControlPointsCount() == 0) return;

    // Copied into a vector, so buildMesh can bounds-check every control point index.
    const std::vector<KFbxVector4> controlPoints(mesh->GetControlPoints(),
                                                 mesh->GetControlPoints() + mesh->GetControlPointsCount());
    const int polygonCount = mesh->GetPolygonCount();
    // Three slots per polygon, indexed 3*p+k; with 4 polygons there are 12 slots, and only the
    // first three corners of each polygon are read.
    std::vector<KFbxVector4> cornerNormals(3 * static_cast<size_t>(polygonCount));

    // The transform comes from the mesh's first owning node when it has one, else from the node
    // given.
    KFbxNode* holder = mesh->GetNode(0) ? mesh->GetNode(0) : node;
    const KFbxXMatrix transform = globalTransform(holder);

    const KFbxLayer* layer = mesh->GetLayer(0);
    // Only layer 0's diffuse UV set is used.
    const KFbxLayerElementUV* uvElement = layer ? layer->GetUVs(KFbxLayerElement::eDiffuseTextures) : nullptr;
    std::vector<int> uvIndices;
    if (uvElement) uvIndices.reserve(cornerNormals.size());

    for (int p = 0; p < polygonCount; ++p) {
        for (int k = 0; k < 3; ++k) {
            const int cpIndex = mesh->GetPolygonVertex(p, k);

            KFbxVector4 normal;
            // A failed lookup gives a zero vector; its length is 0, so the division below is
            // skipped.
            if (!mesh->GetPolygonVertexNormal(p, k, normal)) normal = KFbxVector4();
            // For example, (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8); the fourth component
            // is left as it is.
            const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            if (length > 0.0) {
                normal[0] /= length;
                normal[1] /= length;
                normal[2] /= length;
            }
            cornerNormals[3 * p + k] = normal;

            if (uvElement) {
                // uvIndices stays parallel to cornerNormals with one entry per corner. By control
                // point, the index is the corner's control point; by polygon vertex, it is the
                // mesh's own index for that corner; any other mode gives entry 0.
                switch (uvElement->GetMappingMode()) {
                case KFbxLayerElement::eByControlPoint:
                    uvIndices.push_back(cpIndex);
                    break;
                case KFbxLayerElement::eByPolygonVertex:
                    uvIndices.push_back(mesh->GetTextureUVIndex(p, k, KFbxLayerElement::eDiffuseTextures));
                    break;
                default:
                    uvIndices.push_back(0);
                    break;
                }
            }
        }
    }

    buildMesh(controlPoints, cornerNormals, transform, mesh, uvIndices);
}

void SceneModel::buildMesh(const std::vector<KFbxVector4>& controlPoints,
                           const std::vector<KFbxVector4>& cornerNormals,
                           const KFbxXMatrix& transform, KFbxMesh* fbxMesh,
                           const std::vector<int>& uvIndices)
{
    // n counts corners, three per polygon, matching the size of cornerNormals.
    const int n = 3 * fbxMesh->GetPolygonCount();
    auto* mesh = new Mesh();
    mesh->id = nextMeshId;
    mesh->fbxMesh = fbxMesh;

    // Copies the 4x4 global transform element by element, keeping the (i, j) order that Get gives.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) mesh->modelMatrix[i][j] = toSingle(transform.Get(i, j));

    // Material. A mesh without one, or with a shading model other than
    // Lambert or Phong, is drawn as Lambert with the colours it has.
    KFbxNode* node = fbxMesh->GetNode(0);
    KFbxSurfaceMaterial* material = firstMaterial(node);
    // Compared in place: the name may be long, and many meshes share it.
    const bool phong = material && material->FindProperty("ShadingModel").StringIs("Phong");
    // Ambient and diffuse are read for both shading models; specular is read only for Phong, so a
    // Lambert mesh keeps Mesh's own specular.
    readColour(material, "AmbientColor", KFbxSurfaceMaterial::kDefaultAmbient, mesh->ambient);
    readColour(material, "DiffuseColor", KFbxSurfaceMaterial::kDefaultDiffuse, mesh->diffuse);
    if (phong) {
        // 1 means Phong, 0 means Lambert.
        mesh->shadingModel = 1;
        readColour(material, "SpecularColor", KFbxSurfaceMaterial::kDefaultSpecular, mesh->specular);
    } else {
        mesh->shadingModel = 0;
    }

    // Diffuse texture: each textured mesh gets its own texture object.
    const TextureImage* image = nullptr;
    KFbxTexture* texture = nullptr;
    // Only the first texture on DiffuseColor counts, and only if loadTextures recorded it.
    if (material) {
        const KFbxProperty diffuse = material->FindProperty("DiffuseColor");
        KFbxObject* source = diffuse.IsValid() ? diffuse.GetSrcObject(KFbxTexture::ClassId, 0) : nullptr;
        texture = KFbxCast<KFbxTexture>(source);
        if (texture) {
            const auto found = textureIndex.find(texture);
            if (found != textureIndex.end()) image = found->second;
        }
    }
    // Each mesh's texture object counts against the levels' texture budget;
    // past it the mesh is drawn with its material colours.
    if (image) {
        // Charged once for each mesh, even when meshes share the same picture, because each mesh
        // gets its own texture object.
        const std::size_t objectBytes = TextureMemory::textureObjectBytes(image->width, image->height);
        if (g_levelTextureMemory.take(objectBytes)) {
            // The running total of what this scene's meshes took.
            textureObjectBytes += objectBytes;
        } else {
            // Refused: nothing is taken, the file is named on the console, and the mesh falls back
            // to its material colours.
            g_levelTextureMemory.reportOverBudget(texture->GetFileName());
            image = nullptr;
        }
    }
    mesh->textured = image != nullptr;
    if (image) {
        mesh->texture = uploadTexture(*image, true);
        // Read right after the upload, so the error it reports belongs to this texture.
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) std::cout << "TEXTURE_BIND_ERROR: " << error << std::flush;
    }

    // Flat arrays, one entry a corner. Corners a polygon lacks (the import
    // gives triangles only) sit at the origin rather than being read from
    // outside the mesh.
    const KFbxLayer* layer = fbxMesh->GetLayer(0);
    const KFbxLayerElementUV* uvElement = layer ? layer->GetUVs(KFbxLayerElement::eDiffuseTextures) : nullptr;
    // The arrays live as long as the game; they take no more than they hold.
    mesh->positions.reserve(3 * static_cast<size_t>(n));
    mesh->normals.reserve(3 * static_cast<size_t>(n));
    if (mesh->textured) mesh->uvs.reserve(2 * static_cast<size_t>(n));
    mesh->indices.reserve(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) {
        // t/3 and t%3 give the polygon and corner back: t = 7 is polygon 2, corner 1.
        const int cp = fbxMesh->GetPolygonVertex(t / 3, t % 3);
        KFbxVector4 c;
        // A negative or out-of-range index leaves c as a default KFbxVector4.
        if (cp >= 0 && cp < static_cast<int>(controlPoints.size())) c = controlPoints[cp];
        const float x = static_cast<float>(c[0]);
        const float y = static_cast<float>(c[1]);
        const float z = static_cast<float>(c[2]);
        mesh->positions.insert(mesh->positions.end(), {x, y, z});

        // The first corner sets both corners of the box and later corners widen it on each axis.
        // The box uses the untransformed control points, with w = 1.
        if (t == 0) {
            mesh->boxMax = glm::vec4(x, y, z, 1.0f);
            mesh->boxMin = glm::vec4(x, y, z, 1.0f);
        } else {
            if (x > mesh->boxMax.x) mesh->boxMax.x = x;
            if (y > mesh->boxMax.y) mesh->boxMax.y = y;
            if (z > mesh->boxMax.z) mesh->boxMax.z = z;
            if (x < mesh->boxMin.x) mesh->boxMin.x = x;
            if (y < mesh->boxMin.y) mesh->boxMin.y = y;
            if (z < mesh->boxMin.z) mesh->boxMin.z = z;
        }

        // The same 3*p+k order that convertMesh filled.
        const KFbxVector4& normal = cornerNormals[t];
        mesh->normals.insert(mesh->normals.end(), {static_cast<float>(normal[0]), static_cast<float>(normal[1]),
                                                   static_cast<float>(normal[2])});

        if (mesh->textured) {
            // A corner without a UV index, or an index outside the array,
            // reads as (0, 0).
            float u = 0.0f, v = 0.0f;
            // Without a UV element uvIndices is empty, so the index is -1 and the corner reads (0,
            // 0).
            const int index = t < static_cast<int>(uvIndices.size()) ? uvIndices[t] : -1;
            if (uvElement && index >= 0 && index < static_cast<int>(uvElement->GetDirectArray().size())) {
                u = static_cast<float>(uvElement->GetDirectArray()[index][0]);
                v = static_cast<float>(uvElement->GetDirectArray()[index][1]);
            }
            mesh->uvs.insert(mesh->uvs.end(), {u, v});
        }

        // The index buffer is 0, 1, 2, …: every corner is its own vertex, and none are shared.
        mesh->indices.push_back(t);
    }

    // Counts four bytes per element of whichever array it is given.
    auto bytes = [](const auto& values) {
        return static_cast<GLsizeiptr>(4 * values.size());
    };
    // A UV buffer is made only for a textured mesh.
    glGenBuffers(1, &mesh->indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes(mesh->indices), mesh->indices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &mesh->positionBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->positionBuffer);
    glBufferData(GL_ARRAY_BUFFER, bytes(mesh->positions), mesh->positions.data(), GL_STATIC_DRAW);
    if (mesh->textured) {
        glGenBuffers(1, &mesh->uvBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, mesh->uvBuffer);
        glBufferData(GL_ARRAY_BUFFER, bytes(mesh->uvs), mesh->uvs.data(), GL_STATIC_DRAW);
    }
    glGenBuffers(1, &mesh->normalBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->normalBuffer);
    glBufferData(GL_ARRAY_BUFFER, bytes(mesh->normals), mesh->normals.data(), GL_STATIC_DRAW);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) std::cout << "Warning: OpenGL error bcode: vba" << error << std::endl;

    // These pointers stay valid only while the vectors are not resized; nothing below changes
    // them.
    mesh->positionData = mesh->positions.data();
    mesh->indexData = mesh->indices.data();
    mesh->normalData = mesh->normals.data();
    mesh->uvData = mesh->uvs.data();
    mesh->buffersBound = true;

    // meshList keeps the pointer, and the next mesh gets the following id.
    meshList.push_back(mesh);
    nextMeshId += 1;
}

KFbxXMatrix SceneModel::globalTransform(KFbxNode* node)
{
    // Evaluated at currentTime, so the result depends on the stack that was selected.
    return scene->GetEvaluator()->GetNodeGlobalTransform(node, currentTime,
                                                         KFbxAnimEvaluator::eSourcePivot, false, false);
}
