/*
 * Turns a parsed FBX 7 document into a graph of objects and the links between them. build reads
 * the Definitions templates first, then each Objects record with its template defaults overlaid by
 * its own Properties70, then Connections, keeping only links whose ends are known objects or the
 * root id, and last the document properties, global settings and takes. Objects sit in a vector
 * reached through byId_, and links in a vector reached through two multimaps, one by destination
 * and one by source.
 */
#include "scene/FbxObjects.h"

#include <algorithm>
#include <cctype>

namespace fbxdoc {

namespace {

// Text of a record's value at index, for string and raw values alike; empty when the index is past
// the end or the value is a number.
std::string textOf(const Record& record, std::size_t index)
{
    if (index >= record.values.size()) return std::string();
    const Value& v = record.values[index];
    return v.kind == Value::Kind::String || v.kind == Value::Kind::Raw ? v.text : std::string();
}

// "Properties70" of a record (nothing when it has none).
Properties readProperties(const Record& record)
{
    Properties out;
    const Record* list = record.child("Properties70");
    if (!list) return out;
    for (const Record& p : list->children) {
        // Only "P" entries with at least a name count; the name is value 0 and the type value 1.
        if (p.name != "P" || p.values.empty()) continue;
        Property property;
        property.type = textOf(p, 1);
        // Values 0 to 3 are name, type, label and flags, so P: "Lcl Translation", "Lcl
        // Translation", "", "A", 1, 2, 3 keeps type "Lcl Translation" and values 1, 2, 3.
        if (p.values.size() > 4) property.values.assign(p.values.begin() + 4, p.values.end());
        out[textOf(p, 0)] = std::move(property);
    }
    return out;
}

// Templates of one object type, by template class ("FbxNode", "FbxSurfacePhong", ...).
using Templates = std::map<std::string, std::vector<std::pair<std::string, Properties>>>;

// Each ObjectType's templates are kept in file order under its type name, so the first one listed
// is the default choice.
Templates readTemplates(const Document& document)
{
    Templates out;
    const Record* definitions = document.find("Definitions");
    if (!definitions) return out;
    for (const Record& type : definitions->children) {
        if (type.name != "ObjectType") continue;
        const std::string typeName = textOf(type, 0);
        for (const Record& t : type.children)
            if (t.name == "PropertyTemplate") out[typeName].emplace_back(textOf(t, 0), readProperties(t));
    }
    return out;
}

const Properties* chooseTemplate(const Templates& templates, const std::string& type, const Record& object)
{
    auto found = templates.find(type);
    if (found == templates.end() || found->second.empty()) return nullptr;
    // For a material whose shading reads "PHONG" the wanted template is "FbxSurfacePhong"; any
    // other model, or no template of the wanted name, falls through to the first template of the
    // type.
    if (type == "Material") {
        // Phong and Lambert materials have templates of their own.
        const std::string model = shadingRecord(object);
        const std::string wanted = model == "Phong" ? "FbxSurfacePhong" : model == "Lambert" ? "FbxSurfaceLambert" : "";
        for (const auto& [name, properties] : found->second)
            if (name == wanted) return &properties;
    }
    return &found->second.front().second;
}

bool idOf(const Value& value, long long& id)
{
    // Only integer values make ids; a real or string id is refused.
    if (value.kind != Value::Kind::Integer) return false;
    id = value.integer;
    return true;
}

}  // namespace

std::string shadingRecord(const Record& material)
{
    const Record* record = material.child("ShadingModel");
    const std::string model = record ? textOf(*record, 0) : std::string();
    // Case is folded for the comparison only: a model other than phong or lambert is returned as
    // written, so "Unlit" stays "Unlit".
    std::string lower = model;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "phong") return "Phong";
    if (lower == "lambert") return "Lambert";
    return model;
}

const Property* Object::property(const std::string& propertyName) const
{
    auto found = properties.find(propertyName);
    return found == properties.end() ? nullptr : &found->second;
}

void Object::vector3(const std::string& propertyName, const double fallback[3], double out[3]) const
{
    const Property* p = property(propertyName);
    // All three values must be numbers or the whole fallback is used; a property holding 1, "x", 3
    // gives no mixed result.
    const bool given = p && p->values.size() >= 3 && p->values[0].isNumber() && p->values[1].isNumber() &&
                       p->values[2].isNumber();
    for (int i = 0; i < 3; ++i) out[i] = given ? p->values[static_cast<std::size_t>(i)].asReal() : fallback[i];
}

long long Object::integer(const std::string& propertyName, long long fallback) const
{
    const Property* p = property(propertyName);
    return p && !p->values.empty() && p->values[0].isNumber() ? p->values[0].asInteger() : fallback;
}

std::string Object::text(const std::string& propertyName) const
{
    const Property* p = property(propertyName);
    // Unlike textOf, only String values count here, not raw ones.
    return p && !p->values.empty() && p->values[0].kind == Value::Kind::String ? p->values[0].text : std::string();
}

std::string Object::childText(const std::string& recordName) const
{
    // A default Object such as document() or globalSettings() has no record and gives empty text.
    const Record* child = record ? record->child(recordName) : nullptr;
    return child ? textOf(*child, 0) : std::string();
}

bool ObjectGraph::build(const Document& document, std::string& error)
{
    *this = ObjectGraph();
    const Templates templates = readTemplates(document);

    if (const Record* objects = document.find("Objects")) {
        objects_.reserve(objects->children.size());
        for (const Record& record : objects->children) {
            Object object;
            if (record.values.empty() || !idOf(record.values[0], object.id)) {
                error = "The file's objects carry no numeric ids (files before FBX 7 are not read)";
                return false;
            }
            object.type = record.name;
            object.name = objectName(textOf(record, 1));
            object.subclass = textOf(record, 2);
            // Points into document, which must therefore outlive the graph.
            object.record = &record;
            // Template defaults go in first and the object's own properties overwrite them by
            // name, so an object that sets only "Lcl Rotation" still reads its other properties
            // from its type's template.
            if (const Properties* defaults = chooseTemplate(templates, record.name, record))
                object.properties = *defaults;
            for (auto& [name, property] : readProperties(record)) object.properties[name] = std::move(property);
            // A later object of the same id replaces the earlier one.
            auto known = byId_.find(object.id);
            if (known != byId_.end()) {
                // The replacement keeps the slot, and so the place in file order, of the first
                // object with that id.
                objects_[known->second] = std::move(object);
            } else {
                byId_.emplace(object.id, objects_.size());
                objects_.push_back(std::move(object));
            }
        }
    }

    if (const Record* documents = document.find("Documents")) {
        // The root node is object 0, whatever "RootNode" says, as for Assimp.
        if (const Record* first = documents->child("Document")) document_.properties = readProperties(*first);
    }

    // Connections are read after all objects so that object() can check both ends of each link.
    if (const Record* connections = document.find("Connections")) {
        for (const Record& c : connections->children) {
            if (c.name != "C" || c.values.size() < 3) continue;
            const std::string kind = textOf(c, 0);
            if (kind != "OO" && kind != "OP") continue;
            Link link;
            if (!idOf(c.values[1], link.source) || !idOf(c.values[2], link.destination)) {
                error = "A connection of the file names no numeric ids";
                return false;
            }
            // For OP links the fourth value names the destination's property; OO links leave it
            // empty.
            if (kind == "OP") link.property = textOf(c, 3);
            // Links from or to objects the file does not hold are passed over.
            if (!object(link.source)) continue;
            if (link.destination != rootId_ && !object(link.destination)) continue;
            linksByDestination_.emplace(link.destination, links_.size());
            linksBySource_.emplace(link.source, links_.size());
            links_.push_back(std::move(link));
        }
    }

    if (const Record* settings = document.find("GlobalSettings")) globalSettings_.properties = readProperties(*settings);

    if (const Record* takes = document.find("Takes")) {
        for (const Record& t : takes->children) {
            if (t.name != "Take") continue;
            Take take;
            take.name = textOf(t, 0);
            const Record* local = t.child("LocalTime");
            // Both times must be numbers; otherwise the take keeps 0 for start and stop.
            if (local && local->values.size() >= 2 && local->values[0].isNumber() && local->values[1].isNumber()) {
                take.localStart = local->values[0].asInteger();
                take.localStop = local->values[1].asInteger();
            }
            takes_.push_back(std::move(take));
        }
    }
    return true;
}

const Object* ObjectGraph::object(long long id) const
{
    auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &objects_[found->second];
}

std::vector<const Link*> ObjectGraph::linksTo(long long destination) const
{
    std::vector<const Link*> out;
    auto range = linksByDestination_.equal_range(destination);
    for (auto it = range.first; it != range.second; ++it) out.push_back(&links_[it->second]);
    // multimap keeps insertion order for equal keys: file order.
    return out;
}

std::vector<const Object*> ObjectGraph::sources(long long destination, const std::string& type) const
{
    std::vector<const Object*> out;
    for (const Link* link : linksTo(destination)) {
        const Object* source = object(link->source);
        // An empty property keeps links to the object as a whole and drops OP links; type is
        // compared with the record name, such as "Geometry".
        if (link->property.empty() && source->type == type) out.push_back(source);
    }
    return out;
}

std::vector<const Link*> ObjectGraph::linksFrom(long long source) const
{
    std::vector<const Link*> out;
    auto range = linksBySource_.equal_range(source);
    for (auto it = range.first; it != range.second; ++it) out.push_back(&links_[it->second]);
    return out;
}

}  // namespace fbxdoc
