#include "scene/FbxImportMaterials.h"

#include "scene/FbxImportContext.h"
#include "scene/FbxImportTextures.h"
#include "scene/LevelLimits.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace fbxscene {

namespace {

// The shading class the material's record names, "phong" and "lambert" in
// any case read as the kit's.
std::string shadingRecord(const ufbx_material& theirs)
{
    std::string record = text(theirs.shading_model_name);
    std::string lower = record;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "phong") return "Phong";
    if (lower == "lambert") return "Lambert";
    return record;
}

}  // namespace

MaterialReader::MaterialReader(ImportContext& context, TextureReader* textures)
    : context_(context), textures_(textures)
{
}

KFbxSurfaceMaterial* MaterialReader::read(const ufbx_material& theirs)
{
    auto known = made_.find(&theirs);
    if (known != made_.end()) return known->second;
    refused_ = "materials";
    if (!context_.charges.charge(kObjectCost + theirs.name.length)) return nullptr;
    auto* made = context_.scene.make<KFbxSurfaceMaterial>(text(theirs.name));
    made_[&theirs] = made;

    // The record names the class, whose template fills in what the
    // material leaves out.
    const std::string record = shadingRecord(theirs);
    const TemplateIndex* classDefaults = classTemplate(record);
    const MaterialValue model = lookup(theirs, classDefaults, "ShadingModel", true);
    const std::string shading = model.present ? model.text : record;
    // A template's value is copied into every material of its class.
    if (!context_.charges.charge(shading.size())) return nullptr;
    made->property("ShadingModel").stringValue = shading;

    if (!readColours(theirs, classDefaults, shading, *made)) return nullptr;
    if (textures_ && !linkTextures(theirs, *made)) return nullptr;
    return made;
}

// Raw colours, without their factors. A Lambert or Phong surface has its
// colours even where the file leaves them to the defaults. Each is an entry
// of the material's properties, charged as one; false when one does not fit.
bool MaterialReader::readColours(const ufbx_material& theirs, const TemplateIndex* classDefaults,
                                 const std::string& shading, KFbxSurfaceMaterial& made)
{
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
        if (!context_.charges.charge(kPropertyLinkCost + std::strlen(name))) return false;
        double* out = made.property(name).double3;
        for (int k = 0; k < 3; ++k) out[k] = value.hasVector ? value.vector[k] : fallback ? fallback[k] : 0.0;
    }
    return true;
}

// The file textures linked to the material's properties; false when one, or
// its link, does not fit the budget.
bool MaterialReader::linkTextures(const ufbx_material& theirs, KFbxSurfaceMaterial& made)
{
    for (const ufbx_connection& c : theirs.element.connections_dst) {
        if (c.dst_prop.length == 0 || c.src->type != UFBX_ELEMENT_TEXTURE) continue;
        const auto* source = reinterpret_cast<const ufbx_texture*>(c.src);
        if (source->type != UFBX_TEXTURE_FILE) continue;
        KFbxTexture* found = textures_->read(*source);
        if (!found) {
            refused_ = "textures";
            return false;
        }
        if (!context_.charges.charge(kPropertyLinkCost + c.dst_prop.length)) return false;
        made.property(text(c.dst_prop)).sources.push_back(found);
    }
    return true;
}

// The "Properties70" of the material template of a shading class, when the
// file has one: ufbx hands every material the first material template.
const MaterialReader::TemplateIndex* MaterialReader::classTemplate(const std::string& shading)
{
    const char* wanted = shading == "Phong" ? "FbxSurfacePhong" : shading == "Lambert" ? "FbxSurfaceLambert" : "";
    if (!*wanted) return nullptr;
    auto known = templates_.find(wanted);
    if (known != templates_.end()) return known->second ? &*known->second : nullptr;
    std::optional<TemplateIndex>& index = templates_[wanted];
    const ufbx_dom_node* properties = nullptr;
    const ufbx_dom_node* root = context_.file.dom_root;
    const ufbx_dom_node* definitions = root ? ufbx_dom_find(root, "Definitions") : nullptr;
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

MaterialReader::MaterialValue MaterialReader::lookup(const ufbx_material& theirs, const TemplateIndex* classDefaults,
                                                     const char* name, bool withText)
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

}  // namespace fbxscene
