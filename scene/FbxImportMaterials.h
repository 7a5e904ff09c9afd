// The materials of a file. Properties a material leaves out come from the
// template of the class its "ShadingModel" record names ("phong" and
// "lambert" in any case read as Phong and Lambert; ufbx would take the first
// material template for every material). "ShadingModel" is the property when
// there is one, else the record. Colours are the raw properties, factors not
// applied, else the format's defaults for a Lambert or Phong surface.
// Textures are the "Texture" objects linked to a material property.
#pragma once

#include "scene/FbxKit.h"
#include "scene/SceneFile.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fbxscene {

struct ImportContext;
class TextureReader;

class MaterialReader {
public:
    // textures: null when the import takes no textures.
    MaterialReader(ImportContext& context, TextureReader* textures);

    // The kit's material, made once however many nodes link it. Null when
    // it, or a texture of it, does not fit the budget.
    KFbxSurfaceMaterial* read(const ufbx_material& theirs);
    // What a read that gave null did not fit: "materials" or "textures".
    const char* refused() const { return refused_; }

private:
    // The properties of a template by name, the first of each name. Ordered:
    // a file's names could be chosen to collide in a hash.
    using TemplateIndex = std::map<std::string_view, const ufbx_dom_node*, std::less<>>;
    // A property of a material: its own, else its class template's, else
    // (when the file has no template for its class) the first template's.
    // Its text only when asked for: the value may be long.
    struct MaterialValue {
        bool present = false;
        std::string text;
        bool hasVector = false;
        double vector[3] = {0.0, 0.0, 0.0};
    };

    const TemplateIndex* classTemplate(const std::string& shading);
    static MaterialValue lookup(const ufbx_material& theirs, const TemplateIndex* classDefaults, const char* name,
                                bool withText);
    bool readColours(const ufbx_material& theirs, const TemplateIndex* classDefaults, const std::string& shading,
                     KFbxSurfaceMaterial& made);
    bool linkTextures(const ufbx_material& theirs, KFbxSurfaceMaterial& made);

    ImportContext& context_;
    TextureReader* textures_;
    std::map<const ufbx_material*, KFbxSurfaceMaterial*> made_;
    // Found and indexed once for each class, not for each material.
    std::map<std::string, std::optional<TemplateIndex>> templates_;
    const char* refused_ = "materials";
};

}  // namespace fbxscene
