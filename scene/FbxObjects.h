// The objects of an FBX document and the links between them: what the scene
// kit builds its node tree, materials, textures and animation from.
//
// An object's properties are its own "Properties70" over the defaults of its
// type's property template in "Definitions", as exporters write only the
// values that differ from the template.
#pragma once

#include "scene/FbxDocument.h"

#include <map>
#include <string>
#include <vector>

namespace fbxdoc {

struct Property {
    std::string type;           // "Vector3D", "KString", "enum", ...
    std::vector<Value> values;  // after the name, type, label and flags
};

using Properties = std::map<std::string, Property>;

struct Object {
    long long id = 0;
    std::string type;      // the record's name: "Model", "Geometry", "Material", ...
    std::string name;      // without the class prefix
    std::string subclass;  // "Mesh", "Null", "Camera", ... (may be empty)
    const Record* record = nullptr;
    Properties properties;

    const Property* property(const std::string& name) const;
    // Three numbers of a property, or the fallback when it has fewer.
    void vector3(const std::string& name, const double fallback[3], double out[3]) const;
    long long integer(const std::string& name, long long fallback) const;
    // A string property's value; empty when there is none.
    std::string text(const std::string& name) const;
    // The first value of a direct child record, as text ("FileName", ...).
    std::string childText(const std::string& recordName) const;
};

// One entry of "Connections": source to destination, optionally to one of
// the destination's properties ("OP").
struct Link {
    long long source = 0;
    long long destination = 0;
    std::string property;
};

struct Take {
    std::string name;
    long long localStart = 0;
    long long localStop = 0;
};

class ObjectGraph {
public:
    // False, with the reason, when the document is not a 7.x scene.
    bool build(const Document& document, std::string& error);

    const Object* object(long long id) const;
    // Objects in the order the file lists them.
    const std::vector<Object>& objects() const { return objects_; }
    // Links ending at / starting from an object, in file order.
    std::vector<const Link*> linksTo(long long destination) const;
    std::vector<const Link*> linksFrom(long long source) const;
    // Objects of a type linked to an object as a whole (not to one of its
    // properties), in file order.
    std::vector<const Object*> sources(long long destination, const std::string& type) const;

    long long rootId() const { return rootId_; }
    // The first document's properties ("ActiveAnimStackName", ...).
    const Object& document() const { return document_; }
    const Object& globalSettings() const { return globalSettings_; }
    const std::vector<Take>& takes() const { return takes_; }

private:
    std::vector<Object> objects_;
    std::map<long long, std::size_t> byId_;
    std::vector<Link> links_;
    std::multimap<long long, std::size_t> linksByDestination_;
    std::multimap<long long, std::size_t> linksBySource_;
    long long rootId_ = 0;
    Object document_;
    Object globalSettings_;
    std::vector<Take> takes_;
};

// A material's "ShadingModel" record, "phong" and "lambert" in any case
// read as "Phong" and "Lambert"; empty when it has none.
std::string shadingRecord(const Record& material);

}  // namespace fbxdoc
