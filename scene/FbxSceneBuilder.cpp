#include "scene/FbxSceneBuilder.h"

#include "platform/FileRead.h"
#include "scene/AnimationPlan.h"
#include "scene/LevelLimits.h"
#include "scene/SceneFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <climits>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

// What the kit scene takes from where in ufbx's reading of the file:
// - Node tree: the models linked to the root or to another model, in link
//   order (each element's connections, which ufbx keeps in file order). The
//   graph is checked here (two parents); ufbx refuses cycles and nodes deeper
//   than kMaxNodeDepth itself.
// - Transforms: each model's properties, its own over its property template
//   (ufbx_find_prop), read raw: ufbx's own transform, which applies its
//   defaults for pre/post-rotation and the rotation order, is not used.
// - Attribute: the linked geometry or node attribute that
//   "DefaultAttributeIndex" names, else the first.
// - Materials: the node's links to materials, in link order, used or not.
//   Properties the material leaves out come from the template of the class
//   its "ShadingModel" record names ("phong" and "lambert" in any case read
//   as Phong and Lambert; ufbx would take the first material template for
//   every material). "ShadingModel" is the property when there is one, else
//   the record. Colours are the raw properties, factors not applied, else
//   the format's defaults for a Lambert or Phong surface.
// - Textures: the "Texture" objects linked to a material property, with the
//   stored file name as ufbx reads it (the "FileName" or "Filename" record)
//   and the "RelativeFilename" record as written (ufbx makes up a relative
//   name when there is none), else those of the texture's video, and the
//   bytes ufbx found for the video (its own or another video of the same
//   file).
// - Meshes: each polygon corner is a control point of its own; polygons are
//   grouped by material in the order the materials first appear, quads are
//   split as the game has always split them (fanned from a concave corner,
//   else from the first), larger polygons by ufbx; points and lines are
//   dropped. Positions, normals and UVs are rounded to single precision. An
//   index that points nowhere fails the mesh, naming its node (ufbx refuses
//   the whole file for a polygon that points past the vertices).
// - Animation: the stacks in file order, each evaluated through ufbx (its
//   layers blended by blend mode and weight, every key interpolation); the
//   take infos are the file's "Takes" with their "LocalTime"; the active name
//   is the document's "ActiveAnimStackName". Timeline: "TimeSpanStart" and
//   "TimeSpanStop" of the global settings. Times are the kit's ticks: as
//   written when the file counts in them, else converted (fileTime).

namespace fbxscene {

namespace {

std::string text(const ufbx_string& s)
{
    return std::string(s.data, s.length);
}

std::string bytes(const ufbx_blob& b)
{
    return b.size ? std::string(static_cast<const char*>(b.data), b.size) : std::string();
}

std::string_view view(const ufbx_string& s)
{
    return std::string_view(s.data, s.length);
}

std::string_view view(const ufbx_blob& b)
{
    return b.size ? std::string_view(static_cast<const char*>(b.data), b.size) : std::string_view();
}

// Files written on another system separate folders with backslashes.
std::string localPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A path longer than the system takes names no file, and is not copied to
// find that out.
bool fileExists(std::string_view path)
{
    if (path.empty() || path.size() >= PATH_MAX) return false;
    struct stat info;
    return ::stat(localPath(std::string(path)).c_str(), &info) == 0;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ufbx's reason in the game's words where the game has its own.
std::string errorText(const ufbx_error& error, const std::string& fileName, std::size_t budget)
{
    switch (error.type) {
    case UFBX_ERROR_NODE_DEPTH_LIMIT:
        return nodeDepthText();
    case UFBX_ERROR_MEMORY_LIMIT:
    case UFBX_ERROR_ALLOCATION_LIMIT:
    case UFBX_ERROR_OUT_OF_MEMORY:
        // ufbx names the allocator that ran out: its work memory, or the scene it makes.
        if (std::string(error.info, error.info_length) == "temp")
            return workMemoryText(fileName);
        return readingOverBudgetText(fileName, budget);
    case UFBX_ERROR_TRUNCATED_FILE:
        return "The file is cut short";
    case UFBX_ERROR_UNRECOGNIZED_FILE_FORMAT:
        return "The file is no FBX file";
    default:
        break;
    }
    const std::string description = text(error.description);
    if (description == "Cyclic node hierarchy") return "The node graph has a cycle";
    if (description == "Not an FBX file") return "The file is no FBX file";
    if (description.empty() || description == "Failed to load") return "The file is damaged";
    if (error.info_length) return description + ": " + std::string(error.info, error.info_length);
    return description;
}

// How ufbx fails a polygon that points past its mesh's vertices: a check
// with no type, no message but its default, no detail. A failure with a
// reason (a memory limit, "Bad DEFLATE data") keeps it. Chosen over ufbx's
// error stack, which names the check only by internal function names and adds
// a quarter to its code; the few other reasonless checks that skipping the
// meshes avoids are unreadable mesh arrays too.
bool withoutReason(const ufbx_error& error)
{
    return error.type == UFBX_ERROR_UNKNOWN && text(error.description) == "Failed to load" && error.info_length == 0;
}

// A time of a file that counts fileTicksPerSecond (as ufbx reads its
// header), in kit ticks. A file in the kit's unit keeps its ticks. Any other
// unit is converted exactly, in 128 bits, rounded to the nearest tick
// (halves away from zero); a time beyond what 64 bits hold stays at the end
// of the range it passed, so a span keeps its order.
KTime fileTime(long long ticks, long long fileTicksPerSecond)
{
    if (fileTicksPerSecond == KTime::kTicksPerSecond || fileTicksPerSecond <= 0) return KTime(ticks);
    const __int128 scaled = static_cast<__int128>(ticks) * KTime::kTicksPerSecond;
    const __int128 half = fileTicksPerSecond / 2;
    const __int128 rounded = (scaled < 0 ? scaled - half : scaled + half) / fileTicksPerSecond;
    if (rounded > std::numeric_limits<long long>::max()) return KTime(std::numeric_limits<long long>::max());
    if (rounded < std::numeric_limits<long long>::min()) return KTime(std::numeric_limits<long long>::min());
    return KTime(static_cast<long long>(rounded));
}

// Three numbers of a property, or the fallback when there is no such
// property or it holds fewer.
void vector3(const ufbx_props& props, const char* name, const double fallback[3], double out[3])
{
    const ufbx_prop* p = ufbx_find_prop(&props, name);
    const bool given = p && (p->flags & (UFBX_PROP_FLAG_VALUE_VEC3 | UFBX_PROP_FLAG_VALUE_VEC4));
    out[0] = given ? p->value_vec3.x : fallback[0];
    out[1] = given ? p->value_vec3.y : fallback[1];
    out[2] = given ? p->value_vec3.z : fallback[2];
}

long long integer(const ufbx_props& props, const char* name, long long fallback)
{
    const ufbx_prop* p = ufbx_find_prop(&props, name);
    return p && (p->flags & (UFBX_PROP_FLAG_VALUE_INT | UFBX_PROP_FLAG_VALUE_REAL)) ? p->value_int : fallback;
}

// The first value of a record's child record, as written.
std::string_view childValue(const ufbx_dom_node* record, const char* child)
{
    const ufbx_dom_node* found = record ? ufbx_dom_find(record, child) : nullptr;
    if (!found || found->values.count == 0) return std::string_view();
    const ufbx_dom_value& v = found->values.data[0];
    return v.value_blob.size ? view(v.value_blob) : view(v.value_str);
}

// The element a connection ends at or starts from, when it links objects as
// a whole (not one of their properties).
bool wholeObjects(const ufbx_connection& c)
{
    return c.src_prop.length == 0 && c.dst_prop.length == 0;
}

bool isGeometryOrAttribute(const ufbx_element* e)
{
    if (e->type >= UFBX_ELEMENT_TYPE_FIRST_ATTRIB && e->type <= UFBX_ELEMENT_TYPE_LAST_ATTRIB) return true;
    if (e->type != UFBX_ELEMENT_UNKNOWN) return false;
    const auto* unknown = reinterpret_cast<const ufbx_unknown*>(e);
    return text(unknown->super_type) == "Geometry" || text(unknown->super_type) == "NodeAttribute";
}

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

// A node linked below two nodes (or the root twice) is no tree. ufbx itself
// refuses a node that is its own ancestor.
bool checkParents(const ufbx_scene& file, std::string& error)
{
    for (const ufbx_node* node : file.nodes) {
        if (node->is_root) continue;
        int parents = 0;
        for (const ufbx_connection& c : node->element.connections_src)
            if (wholeObjects(c) && c.dst->type == UFBX_ELEMENT_NODE) ++parents;
        if (parents > 1) {
            error = "The node " + quoted(text(node->name)) + " has more than one parent";
            return false;
        }
    }
    return true;
}

class Builder {
public:
    // Charges share, empty at first, with what ufbx holds of the file.
    Builder(KFbxScene& scene, const ufbx_scene& file, const std::string& fileName, const ImportSwitches& switches,
            SceneMemoryShare& share)
        : scene_(scene), file_(file), folder_(folderOf(fileName)), switches_(switches), fileName_(fileName),
          budget_(share.room()), share_(share)
    {
        charge(std::min(file.metadata.result_memory_used, budget_));
    }

    std::size_t charged() const { return share_.bytes(); }

    bool build(std::string& error)
    {
        if (!buildChildren(scene_.GetRootNode(), *file_.root_node, 1, error)) return false;
        if (switches_.animation && !buildAnimation(error)) return false;
        if (switches_.globalSettings) {
            const ufbx_props& settings = file_.settings.props;
            scene_.globalSettings.SetTimelineDefaultTimeSpan(
                KTimeSpan(time(integer(settings, "TimeSpanStart", 0)), time(integer(settings, "TimeSpanStop", 0))));
        }
        return true;
    }

private:
    KTime time(long long fileTicks) const { return fileTime(fileTicks, file_.metadata.ktime_second); }

    bool buildChildren(KFbxNode* parent, const ufbx_node& theirs, int depth, std::string& error)
    {
        for (const ufbx_connection& c : theirs.element.connections_dst) {
            if (!wholeObjects(c) || c.src->type != UFBX_ELEMENT_NODE) continue;
            const auto& model = *reinterpret_cast<const ufbx_node*>(c.src);
            // ufbx has refused deeper trees and cycles already; this keeps
            // the walk bounded whatever the links say.
            if (depth > kMaxNodeDepth || model.is_root) {
                error = "The node graph has a cycle";
                return false;
            }
            if (!charge(kObjectCost + model.name.length)) return overBudget("nodes", model, error);
            KFbxNode* node = scene_.make<KFbxNode>(text(model.name));
            node->fileIndex = model.typed_id;
            parent->addChild(node);
            readTransform(model.props, node->transform);
            if (!attach(node, model, error)) return false;
            if (switches_.materials)
                for (const ufbx_connection& m : model.element.connections_dst)
                    if (wholeObjects(m) && m.src->type == UFBX_ELEMENT_MATERIAL) {
                        KFbxSurfaceMaterial* made = material(*reinterpret_cast<const ufbx_material*>(m.src));
                        if (!made) return overBudget(refused_, model, error);
                        node->materials.push_back(made);
                    }
            if (!buildChildren(node, model, depth + 1, error)) return false;
        }
        return true;
    }

    static void readTransform(const ufbx_props& props, KFbxNodeTransform& t)
    {
        for (const TransformProperty& property : kTransformProperties)
            vector3(props, property.name, property.fallback, t.*property.values);
        const long long order = integer(props, "RotationOrder", 0);
        t.rotationOrder = order >= 0 && order <= KFbxNodeTransform::eSphericXYZ ? static_cast<int>(order) : 0;
        t.rotationActive = integer(props, "RotationActive", 0) != 0;
        const long long inherit = integer(props, "InheritType", 0);
        t.inheritType = inherit >= 0 && inherit <= KFbxNodeTransform::eInheritRrs ? static_cast<int>(inherit) : 0;
    }

    // The node's attribute: the linked geometry or node attribute that
    // "DefaultAttributeIndex" names, else the first one.
    bool attach(KFbxNode* node, const ufbx_node& model, std::string& error)
    {
        std::vector<const ufbx_element*> candidates;
        for (const ufbx_connection& c : model.element.connections_dst)
            if (wholeObjects(c) && isGeometryOrAttribute(c.src)) candidates.push_back(c.src);
        if (candidates.empty()) return true;
        const long long index = integer(model.props, "DefaultAttributeIndex", -1);
        const ufbx_element* chosen = index >= 0 && index < static_cast<long long>(candidates.size())
                                         ? candidates[static_cast<std::size_t>(index)]
                                         : candidates.front();
        auto known = attributes_.find(chosen);
        if (known != attributes_.end()) {
            if (!known->second) return true;
            node->setAttribute(known->second);
            return chargeMeshNode(node, model, error);
        }
        KFbxNodeAttribute* made = nullptr;
        // Each attribute is made once, however many nodes hold it.
        if (chosen->type == UFBX_ELEMENT_MESH && !charge(chosen->name.length)) return overBudget("meshes", model, error);
        const std::string name = text(chosen->name);
        switch (chosen->type) {
        case UFBX_ELEMENT_MESH: {
            const auto& theirs = *reinterpret_cast<const ufbx_mesh*>(chosen);
            std::size_t corners = 0, splitWork = 0;
            if (!countCorners(theirs, corners, splitWork)) {
                error = "The mesh of the node " + quoted(text(model.name)) + " cannot be read";
                return false;
            }
            if (splitWork > kMaxSplitCornersSquared - splitWork_) {
                error = splitCornersText(fileName_, view(model.name));
                return false;
            }
            splitWork_ += splitWork;
            auto* mesh = scene_.make<KFbxMesh>(name);
            mesh->scene = &scene_;
            corners_[mesh] = corners;
            attributes_[chosen] = mesh;
            node->setAttribute(mesh);
            // Charged before it is built, so that a mesh over the budget is never made.
            if (!chargeMeshNode(node, model, error)) return false;
            fillMesh(*mesh, theirs, corners);
            return true;
        }
        case UFBX_ELEMENT_NURBS_SURFACE:
            made = scene_.make<KFbxNurbsSurface>(name);
            break;
        case UFBX_ELEMENT_CAMERA:
            made = scene_.make<KFbxCamera>(name);
            break;
        case UFBX_ELEMENT_LIGHT:
            made = scene_.make<KFbxLight>(name);
            break;
        case UFBX_ELEMENT_UNKNOWN: {
            const auto* unknown = reinterpret_cast<const ufbx_unknown*>(chosen);
            if (text(unknown->super_type) == "Geometry" && text(unknown->sub_type) == "Patch")
                made = scene_.make<KFbxPatch>(name);
            break;
        }
        default:
            break;
        }
        attributes_[chosen] = made;
        if (!made) return true;
        if (!charge(kObjectCost + name.size())) return overBudget("node attributes", model, error);
        node->setAttribute(made);
        return true;
    }

    // Takes bytes of the budget; false, taking nothing, when they do not fit.
    bool charge(std::size_t bytes) { return share_.take(bytes); }

    bool overBudget(const char* what, const ufbx_node& model, std::string& error) const
    {
        return overBudget(what, "node", view(model.name), error);
    }

    bool overBudget(const char* what, const char* kind, std::string_view name, std::string& error) const
    {
        error = overBudgetText(what, fileName_, budget_, kind, name);
        return false;
    }

    // The game builds a mesh of its own for every node that holds a mesh,
    // also where nodes share one, so each such node is charged in full.
    bool chargeMeshNode(const KFbxNode* node, const ufbx_node& model, std::string& error)
    {
        const auto* mesh = KFbxCast<KFbxMesh>(node->GetNodeAttribute());
        if (!mesh || charge(meshNodeCost(corners_.at(mesh)))) return true;
        return overBudget("meshes", model, error);
    }

    // The triangle corners the conversion makes of a mesh's polygons (points
    // and lines are no surfaces), and the squares of the corners of those ear
    // clipping splits. False when an index of the mesh points nowhere or it
    // holds no surface.
    static bool countCorners(const ufbx_mesh& theirs, std::size_t& corners, std::size_t& splitWork)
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
    static std::vector<std::vector<uint32_t>> facesByMaterial(const ufbx_mesh& theirs)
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

    // The polygons of a mesh that countCorners passed, each corner a control
    // point of its own.
    static void fillMesh(KFbxMesh& mesh, const ufbx_mesh& theirs, std::size_t triangleCorners)
    {
        const ufbx_vertex_vec3& positions = theirs.vertex_position;
        const ufbx_vertex_vec3& normals = theirs.vertex_normal;
        const ufbx_vertex_vec2& uvs = theirs.vertex_uv;
        std::size_t polygonCorners = 0;
        for (const ufbx_face& face : theirs.faces)
            if (face.num_indices >= 3) polygonCorners += face.num_indices;

        // Every array at its final size from the start: a level at its memory
        // budget has no room for the slack of arrays that grow.
        auto layer = std::make_unique<KFbxLayer>();
        mesh.controlPoints.reserve(polygonCorners);
        mesh.polygonStarts.reserve(triangleCorners / 3);
        mesh.polygonVertices.reserve(triangleCorners);
        if (normals.exists) {
            layer->normals = std::make_unique<KFbxLayerElementNormal>();
            layer->normals->directArray.reserve(polygonCorners);
        }
        if (uvs.exists) {
            layer->diffuseUVs = std::make_unique<KFbxLayerElementUV>();
            layer->diffuseUVs->directArray.reserve(polygonCorners);
        }
        auto single = [](double value) { return static_cast<double>(toSingle(value)); };
        std::vector<uint32_t> triangles(3 * std::max<std::size_t>(theirs.max_face_triangles, 1));
        for (const std::vector<uint32_t>& group : facesByMaterial(theirs)) {
            for (const uint32_t f : group) {
                const ufbx_face& face = theirs.faces.data[f];
                if (face.num_indices < 3) continue;
                const int first = mesh.GetControlPointsCount();
                for (uint32_t k = 0; k < face.num_indices; ++k) {
                    const std::size_t corner = std::size_t(face.index_begin) + k;
                    const ufbx_vec3 p = positions.values.data[positions.indices.data[corner]];
                    mesh.controlPoints.emplace_back(single(p.x), single(p.y), single(p.z), 0.0);
                    if (normals.exists) {
                        const ufbx_vec3 n = normals.values.data[normals.indices.data[corner]];
                        layer->normals->directArray.emplace_back(single(n.x), single(n.y), single(n.z));
                    }
                    if (uvs.exists) {
                        const ufbx_vec2 uv = uvs.values.data[uvs.indices.data[corner]];
                        KFbxVector2 v;
                        v[0] = single(uv.x);
                        v[1] = single(uv.y);
                        layer->diffuseUVs->directArray.push_back(v);
                    }
                }
                if (face.num_indices == 3) {
                    mesh.addPolygon({first, first + 1, first + 2});
                } else if (face.num_indices == 4) {
                    float p[4][3];
                    for (int k = 0; k < 4; ++k)
                        for (int i = 0; i < 3; ++i)
                            p[k][i] = static_cast<float>(mesh.controlPoints[std::size_t(first + k)][i]);
                    const int s = quadStart(p);
                    mesh.addPolygon({first + s, first + (s + 1) % 4, first + (s + 2) % 4});
                    mesh.addPolygon({first + s, first + (s + 2) % 4, first + (s + 3) % 4});
                } else {
                    const uint32_t count = ufbx_triangulate_face(triangles.data(), triangles.size(), &theirs, face);
                    for (uint32_t t = 0; t < count; ++t) {
                        auto corner = [&](int k) {
                            return first + static_cast<int>(triangles[3 * t + k] - face.index_begin);
                        };
                        mesh.addPolygon({corner(0), corner(1), corner(2)});
                    }
                }
            }
        }
        mesh.layers.push_back(std::move(layer));
    }

    // Null when the material, or a texture of it, does not fit the budget.
    KFbxSurfaceMaterial* material(const ufbx_material& theirs)
    {
        auto known = materials_.find(&theirs);
        if (known != materials_.end()) return known->second;
        refused_ = "materials";
        if (!charge(kObjectCost + theirs.name.length)) return nullptr;
        auto* made = scene_.make<KFbxSurfaceMaterial>(text(theirs.name));
        materials_[&theirs] = made;

        // The record names the class, whose template fills in what the
        // material leaves out.
        std::string record = text(theirs.shading_model_name);
        std::string lower = record;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == "phong") record = "Phong";
        else if (lower == "lambert") record = "Lambert";
        const TemplateIndex* classDefaults = classTemplate(record);
        const MaterialValue model = lookup(theirs, classDefaults, "ShadingModel", true);
        const std::string shading = model.present ? model.text : record;
        // A template's value is copied into every material of its class.
        if (!charge(shading.size())) return nullptr;
        made->property("ShadingModel").stringValue = shading;

        // Raw colours, without their factors. A Lambert or Phong surface has
        // its colours even where the file leaves them to the defaults.
        const bool lambert = shading == "Lambert" || shading == "Phong";
        const bool phong = shading == "Phong";
        const std::pair<const char*, const double*> colours[] = {
            {"AmbientColor", lambert ? KFbxSurfaceMaterial::kDefaultAmbient : nullptr},
            {"DiffuseColor", lambert ? KFbxSurfaceMaterial::kDefaultDiffuse : nullptr},
            {"SpecularColor", phong ? KFbxSurfaceMaterial::kDefaultSpecular : nullptr},
        };
        for (const auto& [name, fallback] : colours) {
            const MaterialValue value = lookup(theirs, classDefaults, name, false);
            if (!value.present && !fallback) continue;
            double* out = made->property(name).double3;
            for (int k = 0; k < 3; ++k) out[k] = value.hasVector ? value.vector[k] : fallback ? fallback[k] : 0.0;
        }

        if (switches_.textures) {
            for (const ufbx_connection& c : theirs.element.connections_dst) {
                if (c.dst_prop.length == 0 || c.src->type != UFBX_ELEMENT_TEXTURE) continue;
                const auto* source = reinterpret_cast<const ufbx_texture*>(c.src);
                if (source->type != UFBX_TEXTURE_FILE) continue;
                KFbxTexture* found = texture(*source);
                if (!found) return nullptr;
                refused_ = "materials";
                if (!charge(kPropertyLinkCost + c.dst_prop.length)) return nullptr;
                made->property(text(c.dst_prop)).sources.push_back(found);
            }
        }
        return made;
    }

    // The properties of a template by name, the first of each name. Ordered:
    // a file's names could be chosen to collide in a hash.
    using TemplateIndex = std::map<std::string_view, const ufbx_dom_node*, std::less<>>;

    // The "Properties70" of the material template of a shading class, when
    // the file has one: ufbx hands every material the first material template.
    // Found and indexed once for each class, not for each material.
    const TemplateIndex* classTemplate(const std::string& shading)
    {
        const char* wanted = shading == "Phong" ? "FbxSurfacePhong" : shading == "Lambert" ? "FbxSurfaceLambert" : "";
        if (!*wanted) return nullptr;
        auto known = templates_.find(wanted);
        if (known != templates_.end()) return known->second ? &*known->second : nullptr;
        std::optional<TemplateIndex>& index = templates_[wanted];
        const ufbx_dom_node* properties = nullptr;
        const ufbx_dom_node* definitions = file_.dom_root ? ufbx_dom_find(file_.dom_root, "Definitions") : nullptr;
        for (std::size_t i = 0; !properties && definitions && i < definitions->children.count; ++i) {
            const ufbx_dom_node* type = definitions->children.data[i];
            if (view(type->name) != "ObjectType" || !type->values.count || view(type->values.data[0].value_str) != "Material")
                continue;
            for (std::size_t j = 0; j < type->children.count; ++j) {
                const ufbx_dom_node* t = type->children.data[j];
                if (view(t->name) == "PropertyTemplate" && t->values.count && view(t->values.data[0].value_str) == wanted) {
                    properties = ufbx_dom_find(t, "Properties70");
                    break;
                }
            }
        }
        if (!properties) return nullptr;
        index.emplace();
        for (std::size_t i = 0; i < properties->children.count; ++i) {
            const ufbx_dom_node* d = properties->children.data[i];
            if (d->values.count >= 1) index->emplace(view(d->values.data[0].value_str), d);
        }
        return &*index;
    }

    // A property of a material: its own, else its class template's, else
    // (when the file has no template for its class) the first template's.
    // Its text only when asked for: the value may be long.
    struct MaterialValue {
        bool present = false;
        std::string text;
        bool hasVector = false;
        double vector[3] = {0.0, 0.0, 0.0};
    };
    static MaterialValue lookup(const ufbx_material& theirs, const TemplateIndex* classDefaults, const char* name,
                                bool withText)
    {
        MaterialValue found;
        ufbx_props own = theirs.props;
        own.defaults = nullptr;
        const ufbx_prop* p = ufbx_find_prop(&own, name);
        if (!p && !classDefaults && theirs.props.defaults) p = ufbx_find_prop(theirs.props.defaults, name);
        if (p) {
            found.present = true;
            if (withText) found.text = p->value_blob.size ? bytes(p->value_blob) : text(p->value_str);
            found.hasVector = (p->flags & (UFBX_PROP_FLAG_VALUE_VEC3 | UFBX_PROP_FLAG_VALUE_VEC4)) != 0;
            found.vector[0] = p->value_vec3.x;
            found.vector[1] = p->value_vec3.y;
            found.vector[2] = p->value_vec3.z;
            return found;
        }
        const auto entry = classDefaults ? classDefaults->find(name) : TemplateIndex::const_iterator();
        if (!classDefaults || entry == classDefaults->end()) return found;
        const ufbx_dom_node* d = entry->second;
        found.present = true;
        // P: name, type, label, flags, then the value.
        if (d->values.count >= 5 && withText) {
            const ufbx_dom_value& v = d->values.data[4];
            found.text = v.value_blob.size ? bytes(v.value_blob) : text(v.value_str);
        }
        found.hasVector = d->values.count >= 7;
        for (int k = 0; k < 3 && found.hasVector; ++k) {
            const ufbx_dom_value& v = d->values.data[4 + k];
            found.hasVector = v.type == UFBX_DOM_VALUE_NUMBER;
            found.vector[k] = v.value_float;
        }
        return found;
    }

    // The names a texture takes from its video when it has none of its own,
    // read once for each video however many textures share it.
    struct VideoNames {
        std::string_view stored;
        std::string_view relative;
        bool storedExists = false;
    };
    const VideoNames& videoNames(const ufbx_video& video)
    {
        auto known = videos_.find(&video);
        if (known != videos_.end()) return known->second;
        VideoNames& names = videos_[&video];
        names.stored = view(video.raw_absolute_filename);
        names.relative = childValue(video.element.dom_node, "RelativeFilename");
        names.storedExists = fileExists(names.stored);
        return names;
    }

    // Null when it does not fit the budget.
    KFbxTexture* texture(const ufbx_texture& theirs)
    {
        auto known = textures_.find(&theirs);
        if (known != textures_.end()) return known->second;

        // The relative name as written: where the file has none, ufbx makes
        // one up from the stored name.
        std::string_view stored = view(theirs.raw_absolute_filename);
        std::string_view relative = childValue(theirs.element.dom_node, "RelativeFilename");
        bool storedExists = false;
        if (theirs.video && stored.empty() && relative.empty()) {
            const VideoNames& names = videoNames(*theirs.video);
            stored = names.stored;
            relative = names.relative;
            storedExists = names.storedExists;
        } else {
            storedExists = fileExists(stored);
        }
        const bool useStored = storedExists || relative.empty();
        const bool absolute = !relative.empty() && (relative[0] == '/' || relative[0] == '\\');
        // Every texture keeps a name of its own, also where many share a video's.
        const std::size_t nameBytes =
            useStored ? stored.size() : absolute ? relative.size() : folder_.size() + relative.size();
        refused_ = "textures";
        if (!charge(kObjectCost + theirs.name.length + nameBytes)) return nullptr;
        auto* made = scene_.make<KFbxTexture>(text(theirs.name));
        textures_[&theirs] = made;
        if (useStored) made->fileName = localPath(std::string(stored));
        else made->fileName = absolute ? localPath(std::string(relative)) : folder_ + localPath(std::string(relative));
        // The scene keeps the file, and with it these bytes.
        made->content.data = static_cast<const unsigned char*>(theirs.content.data);
        made->content.size = made->content.data ? theirs.content.size : 0;
        return made;
    }

    // False when the stacks and takes do not fit the budget.
    bool buildAnimation(std::string& error)
    {
        for (std::size_t i = 0; i < file_.anim_stacks.count; ++i) {
            const ufbx_anim_stack* theirs = file_.anim_stacks.data[i];
            // The scene model keeps a copy of every stack's name.
            if (!charge(kObjectCost + 2 * theirs->name.length))
                return overBudget("animation stacks", "stack", view(theirs->name), error);
            auto* stack = scene_.make<KFbxAnimStack>(text(theirs->name));
            stack->fileIndex = i;
            scene_.animStacks.push_back(stack);
        }
        const ufbx_dom_node* takes = file_.dom_root ? ufbx_dom_find(file_.dom_root, "Takes") : nullptr;
        for (std::size_t i = 0; takes && i < takes->children.count; ++i) {
            const ufbx_dom_node* take = takes->children.data[i];
            if (view(take->name) != "Take") continue;
            const std::string_view name = take->values.count > 0 ? view(take->values.data[0].value_str) : "";
            if (!charge(kObjectCost + name.size())) return overBudget("takes", "take", name, error);
            KFbxTakeInfo info;
            info.mName = KString(std::string(name));
            const ufbx_dom_node* local = ufbx_dom_find(take, "LocalTime");
            if (local && local->values.count >= 2)
                info.mLocalTimeSpan =
                    KTimeSpan(time(local->values.data[0].value_int), time(local->values.data[1].value_int));
            scene_.takeInfos.push_back(info);
        }
        const ufbx_dom_node* documents = file_.dom_root ? ufbx_dom_find(file_.dom_root, "Documents") : nullptr;
        const ufbx_dom_node* document = documents ? ufbx_dom_find(documents, "Document") : nullptr;
        std::string active = propertyText(document, "ActiveAnimStackName");
        if (!charge(active.size())) return overBudget("animation stacks", "stack", active, error);
        scene_.activeAnimStackName = KString(std::move(active));
        return true;
    }

    // A string property of a record's "Properties70", as written.
    static std::string propertyText(const ufbx_dom_node* record, const char* name)
    {
        const ufbx_dom_node* properties = record ? ufbx_dom_find(record, "Properties70") : nullptr;
        for (std::size_t i = 0; properties && i < properties->children.count; ++i) {
            const ufbx_dom_node* p = properties->children.data[i];
            if (p->values.count < 5 || text(p->values.data[0].value_str) != name) continue;
            const ufbx_dom_value& v = p->values.data[4];
            return v.value_blob.size ? bytes(v.value_blob) : text(v.value_str);
        }
        return std::string();
    }

    KFbxScene& scene_;
    const ufbx_scene& file_;
    std::string folder_;
    ImportSwitches switches_;
    std::string fileName_;
    std::size_t budget_;  // what was left when the build began
    // Bytes of the budget taken so far: what ufbx holds of the file, then
    // each node, material, texture and mesh node as the game will hold it.
    SceneMemoryShare& share_;
    std::map<const KFbxMesh*, std::size_t> corners_;  // triangle corners of each mesh
    std::map<const ufbx_element*, KFbxNodeAttribute*> attributes_;
    std::map<const ufbx_material*, KFbxSurfaceMaterial*> materials_;
    std::map<const ufbx_texture*, KFbxTexture*> textures_;
    std::unordered_map<const ufbx_video*, VideoNames> videos_;
    std::map<std::string, std::optional<TemplateIndex>> templates_;
    // What a material failed on, for the message.
    const char* refused_ = "materials";
    // The squares of the corners of the polygons ear clipping splits, so far.
    std::size_t splitWork_ = 0;
};

}  // namespace

namespace {

// A level file handed to ufbx a piece at a time, so that its bytes are never
// held whole: only a regular file, and no more than kMaxLevelFileBytes of it.
struct FileStream {
    int fd = -1;
    std::size_t given = 0;
    bool tooLarge = false;
    int readError = 0;  // errno of a failed read, kept before ufbx and close() can change it

    static std::size_t read(void* user, void* data, std::size_t size)
    {
        auto& stream = *static_cast<FileStream*>(user);
        for (;;) {
            const ssize_t got = ::read(stream.fd, data, size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                stream.readError = errno;
                return SIZE_MAX;
            }
            if (static_cast<std::size_t>(got) > kMaxLevelFileBytes - stream.given) {
                stream.tooLarge = true;
                return SIZE_MAX;
            }
            stream.given += static_cast<std::size_t>(got);
            return static_cast<std::size_t>(got);
        }
    }
};

// The file as ufbx reads it; null when the file cannot be read (the reason in
// error) or ufbx refuses it (the reason in failure).
ufbx_scene* load(const std::string& fileName, const ufbx_load_opts& opts, ufbx_error* failure, std::string& error)
{
    FileRead opened = FileRead::Ok;
    FileStream file;
    file.fd = openRegularFile(fileName, opened);
    if (file.fd < 0) {
        error = fileReadError(fileName, opened, opened == FileRead::CannotOpen ? errno : 0);
        return nullptr;
    }
    ufbx_stream stream = {};
    stream.read_fn = &FileStream::read;
    stream.user = &file;
    ufbx_scene* read = ufbx_load_stream(&stream, &opts, failure);
    ::close(file.fd);
    if (file.tooLarge)
        error = fileSizeText(fileName);
    else if (file.readError)
        error = fileReadError(fileName, FileRead::ReadFailed, file.readError);
    if (read && !error.empty()) {
        ufbx_free_scene(read);
        read = nullptr;
    }
    return read;
}

}  // namespace

namespace {

// Every frame draws each mesh node of the active level and works out it and
// the nodes above it through the stack's layers (scene/FbxEvaluator.cpp): a
// level whose frame would pass kMaxMeshNodes or kMaxFrameWork is refused.
bool checkFrameWork(const KFbxScene& scene, const SceneFile& file, const std::string& fileName, std::string& error)
{
    FrameWork work(file.scene());
    std::size_t meshNodes = 0;
    std::vector<const KFbxNode*> open{scene.GetRootNode()};
    while (!open.empty()) {
        const KFbxNode* node = open.back();
        open.pop_back();
        for (const KFbxNode* child : node->children) open.push_back(child);
        if (!node->GetMesh()) continue;
        if (++meshNodes > kMaxMeshNodes) {
            error = meshNodesText(fileName);
            return false;
        }
        // The node and those above it, up to one counted already.
        for (const KFbxNode* n = node; n; n = n->GetParent()) {
            const ufbx_node* source = file.node(n->fileIndex);
            if (!source || !work.add(*source)) break;
        }
    }
    if (work.nodeSteps() > kMaxFrameWork) {
        error = nodesWorkText(fileName);
        return false;
    }
    for (const KFbxAnimStack* stack : scene.animStacks) {
        if (work.stackSteps(file.stack(stack->fileIndex)) > kMaxFrameWork) {
            error = stackWorkText(stack->GetName(), fileName);
            return false;
        }
    }
    return true;
}

}  // namespace

bool buildScene(KFbxScene& scene, const std::string& fileName, const ImportSwitches& switches, SceneMemory& memory,
                std::string& error)
{
    error.clear();
    const SceneMemoryShare& held = scene.memory();
    const std::size_t budget = memory.left() + (held.memory() == &memory ? held.bytes() : 0);
    // ufbx reads a memory limit of 0 as none.
    if (budget == 0) {
        error = readingOverBudgetText(fileName, budget);
        return false;
    }
    ufbx_load_opts opts = {};
    // What ufbx holds of the file is part of the level's budget; its work
    // while reading has a limit of its own.
    opts.result_allocator.memory_limit = budget;
    opts.temp_allocator.memory_limit = kTempMemoryLimit;
    opts.node_depth_limit = kMaxNodeDepth;
    // A bad index is the mesh's fault, reported with its node, not clamped.
    opts.index_error_handling = UFBX_INDEX_ERROR_HANDLING_NO_INDEX;
    // Only what hangs below the root is the scene.
    opts.allow_nodes_out_of_root = true;
    // Takes, file names and records as written.
    opts.retain_dom = true;
    opts.ignore_animation = !switches.animation;
    opts.file_format = UFBX_FILE_FORMAT_FBX;
    ufbx_error failure = {};
    ufbx_scene* read = load(fileName, opts, &failure, error);
    if (!read) {
        // ufbx refuses a mesh whose polygons point past its vertices by
        // failing the whole file, without saying which mesh it was.
        if (!error.empty()) return false;
        error = errorText(failure, fileName, budget);
        if (withoutReason(failure)) {
            opts.ignore_geometry = true;
            std::string again;
            if (ufbx_scene* withoutMeshes = load(fileName, opts, nullptr, again)) {
                ufbx_free_scene(withoutMeshes);
                error = "A mesh of the file cannot be read";
            }
        }
        return false;
    }
    const auto file = std::make_shared<const SceneFile>(read);
    // ufbx reads a file cut short, or one whose records close too early, as
    // far as it goes, which can be before its objects or past their record.
    const ufbx_dom_node* objects = read->dom_root ? ufbx_dom_find(read->dom_root, "Objects") : nullptr;
    if (!objects || objects->children.count == 0) {
        error = "The file holds no objects";
        return false;
    }
    if (!checkParents(*read, error)) return false;
    // Emptied, the scene gives its share back: the budget is what is left.
    scene.Clear();
    scene.file = file;
    SceneMemoryShare share(memory);
    Builder builder(scene, *read, fileName, switches, share);
    if (builder.build(error) && checkFrameWork(scene, *file, fileName, error)) {
        scene.holdMemory(std::move(share));
        return true;
    }
    scene.Clear();
    return false;
}

}  // namespace fbxscene
