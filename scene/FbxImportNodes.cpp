/*
 * Builds the kit's node tree from the file, starting at the file's root: readChildren walks each
 * whole-object link from a node to a child node, makes and charges a kit node, reads its raw
 * transform, then attaches its attribute, then its materials, and recurses one level deeper.
 * Attributes are memoized in attributes_, so a second node holding the same one reuses it; meshes
 * go through MeshReader and materials through MaterialReader. Every failure leaves its message in
 * error and stops the whole walk at once. checkParents is a separate pass that refuses a node with
 * more than one node parent.
 */
#include "scene/FbxImportNodes.h"

#include "scene/FbxImportContext.h"
#include "scene/FbxImportMaterials.h"
#include "scene/FbxImportMeshes.h"
#include "scene/LevelLimits.h"
#include "scene/TransformProperties.h"

#include <vector>

namespace fbxscene {

namespace {

// The element a connection ends at or starts from, when it links objects as
// a whole (not one of their properties).
bool wholeObjects(const ufbx_connection& c)
{
    // Both property names empty marks a link between objects as a whole; a link to a property
    // names that property on one side.
    return c.src_prop.length == 0 && c.dst_prop.length == 0;
}

bool isGeometryOrAttribute(const ufbx_element* e)
{
    // Any element type within ufbx's attribute range counts; unknown elements count only by their
    // super type.
    if (e->type >= UFBX_ELEMENT_TYPE_FIRST_ATTRIB && e->type <= UFBX_ELEMENT_TYPE_LAST_ATTRIB) return true;
    if (e->type != UFBX_ELEMENT_UNKNOWN) return false;
    // An element whose type is UFBX_ELEMENT_UNKNOWN is a ufbx_unknown, so the cast reaches its
    // super type.
    const auto* unknown = reinterpret_cast<const ufbx_unknown*>(e);
    return text(unknown->super_type) == "Geometry" || text(unknown->super_type) == "NodeAttribute";
}

// Three numbers of a property, or the fallback when there is no such
// property or it holds fewer.
void vector3(const ufbx_props& props, const char* name, const double fallback[3], double out[3])
{
    const ufbx_prop* p = ufbx_find_prop(&props, name);
    // Only a value flagged as three or four numbers is used; a four-number value gives its first
    // three, and a property holding a single number takes the fallback.
    const bool given = p && (p->flags & (UFBX_PROP_FLAG_VALUE_VEC3 | UFBX_PROP_FLAG_VALUE_VEC4));
    out[0] = given ? p->value_vec3.x : fallback[0];
    out[1] = given ? p->value_vec3.y : fallback[1];
    out[2] = given ? p->value_vec3.z : fallback[2];
}

void readTransform(const ufbx_props& props, KFbxNodeTransform& t)
{
    // Each entry names a property, its fallback and the member of t its three numbers go to.
    for (const TransformProperty& property : kTransformProperties)
        vector3(props, property.name, property.fallback, t.*property.values);
    const long long order = integer(props, "RotationOrder", 0);
    // An order outside 0..eSphericXYZ, for example -1, becomes 0 rather than a value the kit has
    // no meaning for.
    t.rotationOrder = order >= 0 && order <= KFbxNodeTransform::eSphericXYZ ? static_cast<int>(order) : 0;
    t.rotationActive = integer(props, "RotationActive", 0) != 0;
    const long long inherit = integer(props, "InheritType", 0);
    t.inheritType = inherit >= 0 && inherit <= KFbxNodeTransform::eInheritRrs ? static_cast<int>(inherit) : 0;
}

// The linked geometry or node attribute that "DefaultAttributeIndex" names,
// else the first one; null when the model has none.
const ufbx_element* chosenAttribute(const ufbx_node& model)
{
    // Candidates keep connection order, so "the first" is the first link in the file.
    std::vector<const ufbx_element*> candidates;
    for (const ufbx_connection& c : model.element.connections_dst)
        if (wholeObjects(c) && isGeometryOrAttribute(c.src)) candidates.push_back(c.src);
    if (candidates.empty()) return nullptr;
    const long long index = integer(model.props, "DefaultAttributeIndex", -1);
    // Absent means -1, which picks the first; with two candidates, an index of 2 also falls back
    // to the first.
    return index >= 0 && index < static_cast<long long>(candidates.size()) ? candidates[static_cast<std::size_t>(index)]
                                                                            : candidates.front();
}

// The kit's attribute for a file attribute that holds no mesh; null for a
// kind the kit does not hold.
KFbxNodeAttribute* makeAttribute(KFbxScene& scene, const ufbx_element& theirs)
{
    const std::string name = text(theirs.name);
    switch (theirs.type) {
    case UFBX_ELEMENT_NURBS_SURFACE:
        return scene.make<KFbxNurbsSurface>(name);
    case UFBX_ELEMENT_CAMERA:
        return scene.make<KFbxCamera>(name);
    case UFBX_ELEMENT_LIGHT:
        return scene.make<KFbxLight>(name);
    case UFBX_ELEMENT_UNKNOWN: {
        const auto* unknown = reinterpret_cast<const ufbx_unknown*>(&theirs);
        if (text(unknown->super_type) == "Geometry" && text(unknown->sub_type) == "Patch")
            return scene.make<KFbxPatch>(name);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

}  // namespace

std::string cycleText(const std::string& fileName)
{
    return "The node graph of " + fileName + " has a cycle";
}

bool checkParents(const ufbx_scene& file, const std::string& fileName, std::string& error)
{
    for (const ufbx_node* node : file.nodes) {
        // The root has no parent to count.
        if (node->is_root) continue;
        int parents = 0;
        for (const ufbx_connection& c : node->element.connections_src)
            if (wholeObjects(c) && c.dst->type == UFBX_ELEMENT_NODE) ++parents;
        if (parents > 1) {
            error = "The node " + quoted(view(node->name)) + " of " + fileName + " has more than one parent";
            return false;
        }
    }
    return true;
}

NodeReader::NodeReader(ImportContext& context, MeshReader& meshes, MaterialReader* materials)
    : context_(context), meshes_(meshes), materials_(materials)
{
}

bool NodeReader::read(std::string& error)
{
    // The root's children are at depth 1, so kMaxNodeDepth counts levels below the root.
    return readChildren(context_.scene.GetRootNode(), *context_.file.root_node, 1, error);
}

bool NodeReader::readChildren(KFbxNode* parent, const ufbx_node& theirs, int depth, std::string& error)
{
    for (const ufbx_connection& c : theirs.element.connections_dst) {
        if (!wholeObjects(c) || c.src->type != UFBX_ELEMENT_NODE) continue;
        const auto& model = *reinterpret_cast<const ufbx_node*>(c.src);
        // ufbx has refused deeper trees and cycles already; this keeps
        // the walk bounded whatever the links say.
        if (depth > kMaxNodeDepth || model.is_root) {
            error = cycleText(context_.fileName);
            return false;
        }
        // Charged before the node is made, so a node over the budget never enters the scene.
        if (!context_.charges.charge(kObjectCost + model.name.length))
            return context_.overBudget("nodes", model, error);
        KFbxNode* node = context_.scene.make<KFbxNode>(text(model.name));
        node->fileIndex = model.typed_id;
        parent->addChild(node);
        readTransform(model.props, node->transform);
        // Each step returns at its first failure; nodes already added stay in the scene.
        if (!attach(node, model, error)) return false;
        if (!readMaterials(node, model, error)) return false;
        if (!readChildren(node, model, depth + 1, error)) return false;
    }
    return true;
}

bool NodeReader::readMaterials(KFbxNode* node, const ufbx_node& model, std::string& error)
{
    if (!materials_) return true;
    for (const ufbx_connection& m : model.element.connections_dst) {
        if (!wholeObjects(m) || m.src->type != UFBX_ELEMENT_MATERIAL) continue;
        KFbxSurfaceMaterial* made = materials_->read(*reinterpret_cast<const ufbx_material*>(m.src));
        // refused() tells whether the material itself or one of its textures did not fit.
        if (!made) return context_.overBudget(materials_->refused(), model, error);
        node->materials.push_back(made);
    }
    return true;
}

bool NodeReader::attach(KFbxNode* node, const ufbx_node& model, std::string& error)
{
    const ufbx_element* chosen = chosenAttribute(model);
    if (!chosen) return true;
    auto known = attributes_.find(chosen);
    if (known != attributes_.end()) {
        // A memoized null is an attribute of a kind the kit does not hold: the node gets none.
        if (!known->second) return true;
        node->setAttribute(known->second);
        // The game builds a mesh of its own for every node that holds one.
        const auto* mesh = KFbxCast<KFbxMesh>(known->second);
        // Attributes other than meshes are charged only once, when made.
        return !mesh || meshes_.chargeNode(*mesh, model, error);
    }
    if (chosen->type == UFBX_ELEMENT_MESH) {
        KFbxMesh* mesh = meshes_.read(*reinterpret_cast<const ufbx_mesh*>(chosen), *node, model, error);
        // A mesh that failed is not memoized, but its false return ends the read anyway.
        if (mesh) attributes_[chosen] = mesh;
        return mesh != nullptr;
    }
    KFbxNodeAttribute* made = makeAttribute(context_.scene, *chosen);
    // Memoized even when null, so a kind the kit does not hold is looked at once.
    attributes_[chosen] = made;
    if (!made) return true;
    if (!context_.charges.charge(kObjectCost + chosen->name.length))
        return context_.overBudget("node attributes", model, error);
    node->setAttribute(made);
    return true;
}

}  // namespace fbxscene
