#include "scene/FbxImportMeshes.h"

#include "scene/FbxImportContext.h"
#include "scene/LevelLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace fbxscene {

namespace {

// The split of a quad the game's meshes have always had, kept from the reader
// the import used before ufbx: fan out from the one concave corner when there
// is one, else from the first corner. Single precision, as it was computed.
int quadStart(const float p[4][3])
{
    auto sub = [](const float* a, const float* b, float* out) {
        for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
    };
    auto normalise = [](float* v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length == 0.0f) return;
        const float inverse = 1.0f / length;
        for (int i = 0; i < 3; ++i) v[i] *= inverse;
    };
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int i = 0; i < 4; ++i) {
        float left[3], diag[3], right[3];
        sub(p[(i + 3) % 4], p[i], left);
        sub(p[(i + 2) % 4], p[i], diag);
        sub(p[(i + 1) % 4], p[i], right);
        normalise(left);
        normalise(diag);
        normalise(right);
        const float angle = std::acos(dot(left, diag)) + std::acos(dot(right, diag));
        if (angle > 3.1415926538f) return i;
    }
    return 0;
}

// The triangle corners the conversion makes of a mesh's polygons (points
// and lines are no surfaces), and the squares of the corners of those ear
// clipping splits. False when an index of the mesh points nowhere or it
// holds no surface.
bool countCorners(const ufbx_mesh& theirs, std::size_t& corners, std::size_t& splitWork)
{
    const ufbx_vertex_vec3& positions = theirs.vertex_position;
    const ufbx_vertex_vec3& normals = theirs.vertex_normal;
    const ufbx_vertex_vec2& uvs = theirs.vertex_uv;
    if (!positions.exists) return false;
    auto readable = [](const auto& attribute, std::size_t corner) {
        return !attribute.exists ||
               (corner < attribute.indices.count && attribute.indices.data[corner] < attribute.values.count);
    };
    corners = 0;
    splitWork = 0;
    for (const ufbx_face& face : theirs.faces) {
        if (face.num_indices < 3) continue;
        // A face has fewer than 2^32 corners: its square fits; the sum stops at the limit.
        if (face.num_indices > 4)
            splitWork = std::min(splitWork + std::size_t(face.num_indices) * face.num_indices,
                                 kMaxSplitCornersSquared + 1);
        for (uint32_t k = 0; k < face.num_indices; ++k) {
            const std::size_t corner = std::size_t(face.index_begin) + k;
            if (!readable(positions, corner) || !readable(normals, corner) || !readable(uvs, corner)) return false;
        }
        corners += 3 * (face.num_indices - 2);
    }
    return corners > 0;
}

// The faces of a mesh grouped by material, in the order the materials
// first appear; one group of every face when the faces name none.
std::vector<std::vector<uint32_t>> facesByMaterial(const ufbx_mesh& theirs)
{
    std::vector<std::vector<uint32_t>> groups;
    if (theirs.face_material.count != theirs.faces.count) {
        groups.emplace_back(theirs.faces.count);
        for (std::size_t f = 0; f < theirs.faces.count; ++f) groups[0][f] = static_cast<uint32_t>(f);
        return groups;
    }
    std::unordered_map<uint32_t, std::size_t> groupOf;
    for (std::size_t f = 0; f < theirs.faces.count; ++f) {
        auto found = groupOf.emplace(theirs.face_material.data[f], groups.size());
        if (found.second) groups.emplace_back();
        groups[found.first->second].push_back(static_cast<uint32_t>(f));
    }
    return groups;
}

// The corners of one face as control points of their own, with their normals and UVs.
void addCorners(KFbxMesh& mesh, KFbxLayer& layer, const ufbx_mesh& theirs, const ufbx_face& face)
{
    const ufbx_vertex_vec3& positions = theirs.vertex_position;
    const ufbx_vertex_vec3& normals = theirs.vertex_normal;
    const ufbx_vertex_vec2& uvs = theirs.vertex_uv;
    auto single = [](double value) { return static_cast<double>(toSingle(value)); };
    for (uint32_t k = 0; k < face.num_indices; ++k) {
        const std::size_t corner = std::size_t(face.index_begin) + k;
        const ufbx_vec3 p = positions.values.data[positions.indices.data[corner]];
        mesh.controlPoints.emplace_back(single(p.x), single(p.y), single(p.z), 0.0);
        if (normals.exists) {
            const ufbx_vec3 n = normals.values.data[normals.indices.data[corner]];
            layer.normals->directArray.emplace_back(single(n.x), single(n.y), single(n.z));
        }
        if (uvs.exists) {
            const ufbx_vec2 uv = uvs.values.data[uvs.indices.data[corner]];
            KFbxVector2 v;
            v[0] = single(uv.x);
            v[1] = single(uv.y);
            layer.diffuseUVs->directArray.push_back(v);
        }
    }
}

// The triangles of one face whose corners start at control point `first`.
// triangles: room for ufbx's split of the largest face.
void addTriangles(KFbxMesh& mesh, const ufbx_mesh& theirs, const ufbx_face& face, int first,
                  std::vector<uint32_t>& triangles)
{
    if (face.num_indices == 3) {
        mesh.addPolygon({first, first + 1, first + 2});
    } else if (face.num_indices == 4) {
        float p[4][3];
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 3; ++i) p[k][i] = static_cast<float>(mesh.controlPoints[std::size_t(first + k)][i]);
        const int s = quadStart(p);
        mesh.addPolygon({first + s, first + (s + 1) % 4, first + (s + 2) % 4});
        mesh.addPolygon({first + s, first + (s + 2) % 4, first + (s + 3) % 4});
    } else {
        const uint32_t count = ufbx_triangulate_face(triangles.data(), triangles.size(), &theirs, face);
        for (uint32_t t = 0; t < count; ++t) {
            auto corner = [&](int k) { return first + static_cast<int>(triangles[3 * t + k] - face.index_begin); };
            mesh.addPolygon({corner(0), corner(1), corner(2)});
        }
    }
}

// The polygons of a mesh that countCorners passed, each corner a control
// point of its own.
void fillMesh(KFbxMesh& mesh, const ufbx_mesh& theirs, std::size_t triangleCorners)
{
    std::size_t polygonCorners = 0;
    for (const ufbx_face& face : theirs.faces)
        if (face.num_indices >= 3) polygonCorners += face.num_indices;

    // Every array at its final size from the start: a level at its memory
    // budget has no room for the slack of arrays that grow.
    auto layer = std::make_unique<KFbxLayer>();
    mesh.controlPoints.reserve(polygonCorners);
    mesh.polygonStarts.reserve(triangleCorners / 3);
    mesh.polygonVertices.reserve(triangleCorners);
    if (theirs.vertex_normal.exists) {
        layer->normals = std::make_unique<KFbxLayerElementNormal>();
        layer->normals->directArray.reserve(polygonCorners);
    }
    if (theirs.vertex_uv.exists) {
        layer->diffuseUVs = std::make_unique<KFbxLayerElementUV>();
        layer->diffuseUVs->directArray.reserve(polygonCorners);
    }
    std::vector<uint32_t> triangles(3 * std::max<std::size_t>(theirs.max_face_triangles, 1));
    for (const std::vector<uint32_t>& group : facesByMaterial(theirs)) {
        for (const uint32_t f : group) {
            const ufbx_face& face = theirs.faces.data[f];
            if (face.num_indices < 3) continue;
            const int first = mesh.GetControlPointsCount();
            addCorners(mesh, *layer, theirs, face);
            addTriangles(mesh, theirs, face, first, triangles);
        }
    }
    mesh.layers.push_back(std::move(layer));
}

}  // namespace

MeshReader::MeshReader(ImportContext& context) : context_(context) {}

KFbxMesh* MeshReader::read(const ufbx_mesh& theirs, KFbxNode& node, const ufbx_node& model, std::string& error)
{
    if (!context_.charges.charge(theirs.name.length)) {
        context_.overBudget("meshes", model, error);
        return nullptr;
    }
    std::size_t corners = 0, splitWork = 0;
    if (!countCorners(theirs, corners, splitWork)) {
        error = "The mesh of the node " + quoted(view(model.name)) + " of " + context_.fileName + " cannot be read";
        return nullptr;
    }
    if (splitWork > kMaxSplitCornersSquared - splitWork_) {
        error = splitCornersText(context_.fileName, view(model.name));
        return nullptr;
    }
    splitWork_ += splitWork;
    auto* mesh = context_.scene.make<KFbxMesh>(text(theirs.name));
    mesh->scene = &context_.scene;
    corners_[mesh] = corners;
    node.setAttribute(mesh);
    // Charged before it is built, so that a mesh over the budget is never made.
    if (!chargeNode(*mesh, model, error)) return nullptr;
    fillMesh(*mesh, theirs, corners);
    return mesh;
}

bool MeshReader::chargeNode(const KFbxMesh& mesh, const ufbx_node& model, std::string& error)
{
    if (context_.charges.charge(meshNodeCost(corners_.at(&mesh)))) return true;
    return context_.overBudget("meshes", model, error);
}

}  // namespace fbxscene
