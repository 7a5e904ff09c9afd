/*
 * Turns an in-memory scene of meshes, materials, a node hierarchy and keyframe animation into an
 * FBX 7400 ASCII file. Callers fill a Scene through its add methods, which return indices that
 * later calls use to wire nodes to parents, meshes and materials. writeFbxAscii runs validateScene
 * first, because sceneRecords indexes nodes, meshes, materials and texture owners without bounds
 * checks. sceneRecords then converts the scene into a list of top-level Records with numeric
 * object ids per kind and a Connections list joining them, and asciiText renders those records
 * into the text that is written to disk. Box and triangle helpers build ready-made meshes with
 * per-corner normals.
 */
#include "tools/FbxAsciiWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace fbxw {

int Mesh::cornerCount() const
{
    // Sums the corner counts of all polygons; validateScene requires exactly this many normals,
    // and this many UVs when any are given. Example: a quad and a triangle give 7.
    int n = 0;
    for (const auto& p : polygons) n += static_cast<int>(p.size());
    return n;
}

// Fields not set here, such as the ambient and diffuse factors, keep their defaults; sceneRecords
// writes no specular or shininess properties for a Lambert material.
Material Material::lambert(const std::string& name, glm::dvec3 ambient, glm::dvec3 diffuse,
                           const std::string& texture)
{
    Material m;
    m.name = name;
    m.shading = ShadingModel::Lambert;
    m.ambient = ambient;
    m.diffuse = diffuse;
    m.diffuseTexture = texture;
    return m;
}

// sceneRecords writes the shininess of a Phong material under both ShininessExponent and
// Shininess.
Material Material::phong(const std::string& name, glm::dvec3 ambient, glm::dvec3 diffuse,
                         glm::dvec3 specular, double shininess, const std::string& texture)
{
    Material m;
    m.name = name;
    m.shading = ShadingModel::Phong;
    m.ambient = ambient;
    m.diffuse = diffuse;
    m.specular = specular;
    m.shininess = shininess;
    m.diffuseTexture = texture;
    return m;
}

namespace {

NodeTrack& trackOf(std::vector<NodeTrack>& tracks, int node)
{
    // Linear search by node index: returns the existing track for that node, else appends a new
    // one, so repeated calls for one node share a track. The returned reference points into the
    // vector, so a later call that appends can invalidate it.
    for (auto& t : tracks)
        if (t.node == node) return t;
    tracks.push_back(NodeTrack{});
    tracks.back().node = node;
    return tracks.back();
}

}  // namespace

NodeTrack& AnimLayer::track(int node)
{
    return trackOf(tracks, node);
}

NodeTrack& AnimStack::track(int node)
{
    return trackOf(tracks, node);
}

AnimLayer& AnimStack::addLayer(const std::string& layerName)
{
    // Returns a reference into layers that a later addLayer may invalidate; sceneRecords writes
    // these layers after the stack's implicit base layer.
    layers.push_back(AnimLayer{});
    layers.back().name = layerName;
    return layers.back();
}

int Scene::addMesh(Mesh mesh)
{
    // Returns the new mesh's index, the value that addNode's mesh argument and Node::mesh expect.
    meshes.push_back(std::move(mesh));
    return static_cast<int>(meshes.size()) - 1;
}

int Scene::addMaterial(Material material)
{
    materials.push_back(std::move(material));
    return static_cast<int>(materials.size()) - 1;
}

int Scene::addNode(const std::string& name, int parent, int mesh, int material)
{
    // A negative material means none is attached; parent and mesh are stored unchecked and
    // validateScene rejects bad indices. The returned index can serve as a later node's parent.
    Node n;
    n.name = name;
    n.parent = parent;
    n.mesh = mesh;
    if (material >= 0) n.materials.push_back(material);
    nodes.push_back(std::move(n));
    return static_cast<int>(nodes.size()) - 1;
}

AnimStack& Scene::addAnimStack(const std::string& name, double start, double stop)
{
    // start and stop are seconds, converted to ticks only at write time; the returned reference
    // lives in stacks and a later addAnimStack can invalidate it.
    AnimStack s;
    s.name = name;
    s.start = start;
    s.stop = stop;
    stacks.push_back(std::move(s));
    return stacks.back();
}

long long secondsToTicks(double seconds, long long ticksPerSecond)
{
    // Rounds to the nearest tick instead of truncating; for example 0.25 s at 10 ticks per second
    // gives 2.5, which llround turns into 3.
    return std::llround(seconds * static_cast<double>(ticksPerSecond));
}

namespace {

bool fail(std::string* error, const std::string& why)
{
    // Stores the reason only when the caller passed an error string, and always returns false so
    // that checks can end with return fail(...).
    if (error) *error = why;
    return false;
}

// Names go inside double quotes; the format has no escape for them.
bool nameOk(const std::string& s)
{
    return s.find_first_of("\"\n\r") == std::string::npos;
}

bool validateTracks(const std::vector<NodeTrack>& tracks, int nodeCount, const std::string& where, std::string* error)
{
    // Checks each track's node index and, per channel, that key times never decrease; equal times
    // pass. keyAttrs may be empty (a default attribute for all keys), hold one entry (shared by
    // all keys) or hold one per key, and in the last case every non-empty channel must have
    // exactly that many keys, because addKeyAttrs indexes keyAttrs by key position.
    for (const NodeTrack& t : tracks) {
        if (t.node < 0 || t.node >= nodeCount) return fail(error, where + ": track of a bad node index");
        for (const auto* keys : {&t.translation, &t.rotation, &t.scaling}) {
            for (size_t k = 1; k < keys->size(); ++k)
                if ((*keys)[k].time < (*keys)[k - 1].time) return fail(error, where + ": keys not sorted by time");
            // Example: four key attributes with four translation keys and three rotation keys fail
            // on the rotation channel.
            if (t.keyAttrs.size() > 1 && !keys->empty() && keys->size() != t.keyAttrs.size())
                return fail(error, where + ": key attribute count != key count");
        }
    }
    return true;
}

Record scopedRecord(const std::string& name, std::vector<Value> values = {})
{
    // A named record with the given values and no children; its fourth member is true, whereas the
    // P and C records built below pass false.
    return Record{name, std::move(values), {}, true};
}

// A property ("P" record); its numbers are stored as exporters store them
// for its type.
Record property(const std::string& name, const std::string& type, const std::string& label,
                const std::string& flags, const std::vector<double>& numbers = {})
{
    // Each number's stored kind follows the property type: KTime and ULongLong become 64-bit
    // integers, the types in kInts 32-bit integers, all others doubles. Integer kinds are rounded
    // with llround, so 1.6 written for an int property becomes 2.
    static const std::set<std::string> kInts = {"int",  "Int",  "enum",    "Enum",
                                                "bool", "Bool", "Integer", "Visibility Inheritance"};
    Record p{"P", {Value::string(name), Value::string(type), Value::string(label), Value::string(flags)}, {}, false};
    for (double x : numbers) {
        if (type == "KTime" || type == "ULongLong") p.values.push_back(Value::int64(std::llround(x)));
        else if (kInts.count(type)) p.values.push_back(Value::int32(std::llround(x)));
        else p.values.push_back(Value::float64(x));
    }
    return p;
}

Record textProperty(const std::string& name, const std::string& type, const std::string& label,
                    const std::string& flags, const std::string& text)
{
    // Builds the four-string head with no numbers and appends the text as its only value.
    Record p = property(name, type, label, flags);
    p.values.push_back(Value::string(text));
    return p;
}

Record timeProperty(const std::string& name, long long ticks)
{
    Record p = property(name, "KTime", "Time", "");
    // Appends the tick count as an int64 directly instead of passing it through the double numbers
    // list, so it is never converted to double and rounded back.
    p.values.push_back(Value::int64(ticks));
    return p;
}

std::vector<double> numbers(const glm::dvec3& v) { return {v.x, v.y, v.z}; }

Record link(const char* kind, long long child, long long parent, const std::string& property = std::string())
{
    // A connection holds the kind, the child id and the parent id; the OP links built below add
    // the name of the parent property the child drives, and the name is left out when empty, as
    // for OO links.
    Record c{"C", {Value::string(kind), Value::int64(child), Value::int64(parent)}, {}, false};
    if (!property.empty()) c.values.push_back(Value::string(property));
    return c;
}

// The key attributes of a curve as the file's runs: flags, four data words
// and a key count per run of equal neighbours.
void addKeyAttrs(Record& curve, const NodeTrack& track, size_t keyCount)
{
    // Run-length encodes the per-key attributes: key k uses a default KeyAttr if the track has
    // none, the single entry if there is one, else keyAttrs[k], and consecutive equal attributes
    // share one run. Example: four keys with attributes A, A, B, A give runs A, B, A with counts
    // 2, 1, 1.
    std::vector<KeyAttr> runs;
    std::vector<std::int64_t> counts;
    for (size_t k = 0; k < keyCount; ++k) {
        const KeyAttr attr = track.keyAttrs.empty()        ? KeyAttr{}
                             : track.keyAttrs.size() == 1 ? track.keyAttrs[0]
                                                          : track.keyAttrs[k];
        // Equality compares the flags and all data words, so keys that differ only in their data
        // start a new run.
        if (runs.empty() || !(runs.back() == attr)) {
            runs.push_back(attr);
            counts.push_back(0);
        }
        ++counts.back();
    }
    std::vector<std::int64_t> flags;
    std::vector<std::uint32_t> data;
    for (const KeyAttr& a : runs) {
        flags.push_back(a.flags);
        data.insert(data.end(), std::begin(a.data), std::end(a.data));
    }
    // The three arrays stay parallel: one flag and one count per run, and four data words per run,
    // so three runs give three flags, twelve words and three counts.
    curve.add("KeyAttrFlags", {Value::int32Array(flags)});
    curve.add("KeyAttrDataFloat", {Value::wordArray(data)});
    curve.add("KeyAttrRefCount", {Value::int32Array(counts)});
}

}  // namespace

KeyAttr KeyAttr::constant(bool next)
{
    KeyAttr a;
    // Sets only the flag word, combining fixed bits with one more bit when next is true; the data
    // words keep their defaults.
    a.flags = 0x2 | (next ? 0x100 : 0);
    return a;
}

KeyAttr KeyAttr::tcb(float tension, float continuity, float bias)
{
    KeyAttr a;
    a.flags = 0x8 | 0x200;
    // Stores the bit patterns of tension, continuity and bias in the first three data words
    // through floatWord and zeroes the fourth.
    a.data[0] = floatWord(tension);
    a.data[1] = floatWord(continuity);
    a.data[2] = floatWord(bias);
    a.data[3] = 0;
    return a;
}

bool KeyAttr::operator==(const KeyAttr& other) const
{
    // addKeyAttrs uses this to decide whether neighbouring keys fall into the same run.
    return flags == other.flags && std::equal(std::begin(data), std::end(data), std::begin(other.data));
}

std::uint32_t floatWord(float value)
{
    std::uint32_t word;
    // Copies the float's four bytes unchanged into an integer, so float values can travel in the
    // unsigned word array of KeyAttrDataFloat without numeric conversion.
    std::memcpy(&word, &value, 4);
    return word;
}

bool validateScene(const Scene& scene, std::string* error)
{
    // Checks nodes, meshes, materials, animation stacks, the active stack name, the time unit and
    // the thumbnail in that order; the first problem found is reported with a prefix naming the
    // item, and the function returns false without checking further.
    const int nodeCount = static_cast<int>(scene.nodes.size());
    for (int i = 0; i < nodeCount; ++i) {
        const Node& n = scene.nodes[i];
        const std::string where = "node " + std::to_string(i) + " (" + n.name + ")";
        if (!nameOk(n.name)) return fail(error, where + ": name holds a quote or line break");
        // A parent of -1 marks a root; a node naming itself as parent is rejected here directly.
        if (n.parent < -1 || n.parent >= nodeCount || n.parent == i)
            return fail(error, where + ": bad parent index");
        // Walk up: a cycle never reaches the root.
        int p = n.parent, steps = 0;
        // An acyclic chain reaches -1 within nodeCount - 1 steps, so more than nodeCount steps
        // proves a cycle. Example: two nodes naming each other as parents; from node 0 the walk
        // takes three steps before the limit stops it, and 3 > 2 reports the cycle.
        while (p >= 0 && steps <= nodeCount) {
            p = scene.nodes[p].parent;
            ++steps;
        }
        if (steps > nodeCount) return fail(error, where + ": parent chain forms a cycle");
        if (n.mesh < -1 || n.mesh >= static_cast<int>(scene.meshes.size()))
            return fail(error, where + ": bad mesh index");
        for (int m : n.materials)
            if (m < 0 || m >= static_cast<int>(scene.materials.size()))
                return fail(error, where + ": bad material index");
        // A mesh node needs at least one material because sceneRecords always writes a material
        // layer; polygon slots index the node's own materials list, so with two materials the
        // slots 0 and 1 pass and 2 fails.
        if (n.mesh >= 0) {
            if (n.materials.empty()) return fail(error, where + ": mesh node without a material");
            for (int slot : scene.meshes[n.mesh].polygonMaterials)
                if (slot >= static_cast<int>(n.materials.size()))
                    return fail(error, where + ": polygon material slot beyond the node's materials");
        }
    }
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        const Mesh& m = scene.meshes[i];
        const std::string where = "mesh " + std::to_string(i) + " (" + m.name + ")";
        if (!nameOk(m.name)) return fail(error, where + ": name holds a quote or line break");
        if (m.controlPoints.empty()) return fail(error, where + ": no control points");
        if (m.polygons.empty()) return fail(error, where + ": no polygons");
        for (const auto& poly : m.polygons) {
            if (poly.size() < 3) return fail(error, where + ": polygon with fewer than 3 corners");
            for (int idx : poly)
                if (idx < 0 || idx >= static_cast<int>(m.controlPoints.size()))
                    return fail(error, where + ": control-point index out of range");
        }
        // Normals are required, one per corner; UVs are optional but, when given, one per corner;
        // polygon slots are optional but, when given, one per polygon.
        const size_t corners = static_cast<size_t>(m.cornerCount());
        if (m.normals.size() != corners) return fail(error, where + ": normal count != corner count");
        if (!m.uvs.empty() && m.uvs.size() != corners)
            return fail(error, where + ": UV count != corner count");
        if (!m.polygonMaterials.empty() && m.polygonMaterials.size() != m.polygons.size())
            return fail(error, where + ": polygon material count != polygon count");
        for (int slot : m.polygonMaterials)
            if (slot < 0) return fail(error, where + ": negative polygon material slot");
    }
    // Texture file names and relative names are written inside quotes too, so they face the same
    // test as the other names.
    for (size_t i = 0; i < scene.materials.size(); ++i)
        if (!nameOk(scene.materials[i].name) || !nameOk(scene.materials[i].diffuseTexture) ||
            !nameOk(scene.materials[i].textureRelativeName))
            return fail(error, "material " + std::to_string(i) + ": name holds a quote or line break");
    for (const AnimStack& s : scene.stacks) {
        // Stack names must be non-empty because the active stack is chosen by name and each stack
        // name is written as its take name.
        if (!nameOk(s.name) || s.name.empty())
            return fail(error, "animation stack with an empty or unquotable name");
        if (s.stop < s.start) return fail(error, "animation stack " + s.name + ": stop before start");
        const std::string where = "animation stack " + s.name;
        if (!validateTracks(s.tracks, nodeCount, where, error)) return false;
        for (const AnimLayer& l : s.layers) {
            if (!nameOk(l.name) || l.name.empty())
                return fail(error, where + ": layer with an empty or unquotable name");
            // A blend mode, when set, must be 0, 1 or 2; a weight, when set, must lie in 0..100,
            // and the negated range test also rejects NaN.
            if (l.blendMode && (*l.blendMode < 0 || *l.blendMode > 2))
                return fail(error, where + ", layer " + l.name + ": unknown blend mode");
            if (l.weight && !(*l.weight >= 0.0 && *l.weight <= 100.0))
                return fail(error, where + ", layer " + l.name + ": weight outside 0..100");
            if (!validateTracks(l.tracks, nodeCount, where + ", layer " + l.name, error)) return false;
        }
    }
    if (!nameOk(scene.activeStack)) return fail(error, "active stack name holds a quote or line break");
    // Only the two tick rates named by kTicksPerSecond and kNewTicksPerSecond are accepted.
    if (scene.ticksPerSecond != kTicksPerSecond && scene.ticksPerSecond != kNewTicksPerSecond)
        return fail(error, "time unit is neither of the format's two");
    const Thumbnail& thumb = scene.thumbnail;
    // An empty image means no thumbnail and skips these checks. Format 0 needs 3 bytes per pixel
    // and format 1 needs 4; example: size 64 in format 0 needs 64 * 64 * 3 = 12288 bytes. A size
    // of zero or less expects zero bytes, which a non-empty image never matches.
    if (!thumb.image.empty()) {
        if (thumb.format != 0 && thumb.format != 1) return fail(error, "thumbnail: unknown format");
        const size_t pixels = thumb.size > 0 ? static_cast<size_t>(thumb.size) * static_cast<size_t>(thumb.size) : 0;
        if (thumb.image.size() != pixels * (thumb.format == 0 ? 3 : 4))
            return fail(error, "thumbnail: byte count != size x size pixels");
    }
    return true;
}

// Expects a scene that passed validateScene. Builds the records in document order: header, global
// settings, documents, references, definitions, objects, connections and takes. Most ids are a
// kind's base plus the item's array index, so node 3 gets 100000003 and mesh 2 gets 200000002;
// animation objects instead take consecutive ids from animBase in writing order, and id 0 stands
// for the root in connections.
std::vector<Record> sceneRecords(const Scene& scene)
{
    // Object ids: fixed bases per kind keep files stable between runs.
    const long long modelBase = 100000000LL, geometryBase = 200000000LL, materialBase = 300000000LL,
                    textureBase = 400000000LL, videoBase = 450000000LL, animBase = 500000000LL,
                    documentId = 900000000LL;
    // Incremented once per stack, layer, curve node and curve, so the same scene always yields the
    // same animation ids.
    long long nextAnimId = animBase;

    // One texture object per distinct file name, shared by the materials using it.
    // Its owner gives the relative name and any embedded bytes: the first
    // material that embeds the file, else the first that names it.
    std::vector<std::string> textureFiles;
    std::vector<const Material*> textureOwner;
    std::vector<int> materialTexture(scene.materials.size(), -1);
    // Example: materials 0 and 1 name a.png and only material 1 embeds it, while material 2 names
    // b.png; textureFiles becomes a.png, b.png, the owner of a.png moves from material 0 to
    // material 1, and materialTexture becomes 0, 0, 1.
    for (size_t i = 0; i < scene.materials.size(); ++i) {
        const Material& m = scene.materials[i];
        if (m.diffuseTexture.empty()) continue;
        auto it = std::find(textureFiles.begin(), textureFiles.end(), m.diffuseTexture);
        if (it == textureFiles.end()) {
            textureFiles.push_back(m.diffuseTexture);
            textureOwner.push_back(&m);
            it = textureFiles.end() - 1;
        }
        const size_t t = static_cast<size_t>(it - textureFiles.begin());
        if (textureOwner[t]->embeddedTexture.empty() && !m.embeddedTexture.empty()) textureOwner[t] = &m;
        materialTexture[i] = static_cast<int>(t);
    }

    std::string active = scene.activeStack;
    // The active name is scene.activeStack or, when that is empty, the first stack's name; if it
    // matches no stack, activeStack stays null and the time span falls back to 0..0 unless the
    // scene sets its own span, while the name is still written as the active one.
    if (active.empty() && !scene.stacks.empty()) active = scene.stacks.front().name;
    const AnimStack* activeStack = nullptr;
    for (const auto& s : scene.stacks)
        if (s.name == active) {
            activeStack = &s;
            break;
        }
    const double spanStart = scene.hasTimeSpan ? scene.timeSpanStart : activeStack ? activeStack->start : 0.0;
    const double spanStop = scene.hasTimeSpan ? scene.timeSpanStop : activeStack ? activeStack->stop : 0.0;
    const bool newUnit = scene.ticksPerSecond == kNewTicksPerSecond;
    // Every time written below goes through this lambda, so all times use the scene's tick rate.
    auto ticks = [&](double seconds) { return secondsToTicks(seconds, scene.ticksPerSecond); };

    std::vector<Record> document;

    Record header = scopedRecord("FBXHeaderExtension");
    // Files in the newer unit say so from header version 1004 on; any
    // TCDefinition but 127 (the old unit) declares it.
    header.add("FBXHeaderVersion", {Value::int32(newUnit ? 1004 : 1003)});
    header.add("FBXVersion", {Value::int32(7400)});
    {
        Record& stamp = header.add("CreationTimeStamp");
        // The timestamp fields are constants, so the output does not depend on when it is written.
        const std::pair<const char*, int> fields[] = {{"Version", 1000}, {"Year", 2012},  {"Month", 1},
                                                      {"Day", 1},        {"Hour", 0},     {"Minute", 0},
                                                      {"Second", 0},     {"Millisecond", 0}};
        for (const auto& [name, value] : fields) stamp.add(name, {Value::int32(value)});
    }
    header.add("Creator", {Value::string("levelbuilder FBX ASCII writer")});
    // The OtherFlags record with TCDefinition 0 is written only for the newer unit.
    if (newUnit) header.add("OtherFlags").add("TCDefinition", {Value::int32(0)});
    // SceneInfo with its thumbnail appears only when an image is present, and validateScene has
    // matched the image bytes to size and format.
    if (!scene.thumbnail.image.empty()) {
        Record& info = header.add("SceneInfo", {Value::name("SceneInfo", "GlobalInfo"), Value::string("UserData")});
        info.add("Type", {Value::string("UserData")});
        info.add("Version", {Value::int32(100)});
        {
            Record& meta = info.add("MetaData");
            meta.add("Version", {Value::int32(100)});
            for (const char* field : {"Title", "Subject", "Author", "Keywords", "Revision", "Comment"})
                meta.add(field, {Value::string("")});
        }
        Record& thumb = info.add("Thumbnail");
        thumb.add("Version", {Value::int32(100)});
        thumb.add("Format", {Value::int32(scene.thumbnail.format)});
        thumb.add("Size", {Value::int32(scene.thumbnail.size)});
        thumb.add("Encoding", {Value::int32(0)});
        thumb.add("ImageData", {Value::byteArray(scene.thumbnail.image)});
    }
    document.push_back(std::move(header));

    {
        Record settings = scopedRecord("GlobalSettings");
        settings.add("Version", {Value::int32(1000)});
        Record& p = settings.add("Properties70");
        const std::pair<const char*, int> axes[] = {{"UpAxis", 1},    {"UpAxisSign", 1},     {"FrontAxis", 2},
                                                    {"FrontAxisSign", 1}, {"CoordAxis", 0}, {"CoordAxisSign", 1},
                                                    {"OriginalUpAxis", 1}, {"OriginalUpAxisSign", 1}};
        // Each axis setting is an int property, which property() stores as a 32-bit integer.
        for (const auto& [name, value] : axes) p.children.push_back(property(name, "int", "Integer", "", {double(value)}));
        p.children.push_back(property("UnitScaleFactor", "double", "Number", "", {1}));
        p.children.push_back(property("OriginalUnitScaleFactor", "double", "Number", "", {1}));
        p.children.push_back(property("AmbientColor", "ColorRGB", "Color", "", {0, 0, 0}));
        p.children.push_back(textProperty("DefaultCamera", "KString", "", "", "Producer Perspective"));
        // The default time mode.
        p.children.push_back(property("TimeMode", "enum", "", "", {0}));
        p.children.push_back(timeProperty("TimeSpanStart", ticks(spanStart)));
        p.children.push_back(timeProperty("TimeSpanStop", ticks(spanStop)));
        p.children.push_back(property("CustomFrameRate", "double", "Number", "", {-1}));
        document.push_back(std::move(settings));
    }

    {
        Record documents = scopedRecord("Documents");
        documents.add("Count", {Value::int32(1)});
        // RootNode 0 matches the parent id 0 that root models connect to in the connections
        // written below.
        Record& doc = documents.add("Document", {Value::int32(documentId), Value::string(""), Value::string("Scene")});
        Record& p = doc.add("Properties70");
        p.children.push_back(property("SourceObject", "object", "", ""));
        p.children.push_back(textProperty("ActiveAnimStackName", "KString", "", "", active));
        doc.add("RootNode", {Value::int64(0)});
        document.push_back(std::move(documents));
    }
    // References is written with no content.
    document.push_back(scopedRecord("References"));

    // Curve counts for the definitions.
    size_t layerCount = 0, curveNodeCount = 0, curveCount = 0;
    // Mirrors addTracks below: each non-empty T, R or S channel becomes one curve node with three
    // curves, so these counts match the objects written.
    auto countTracks = [&](const std::vector<NodeTrack>& tracks) {
        for (const auto& t : tracks)
            for (const auto* keys : {&t.translation, &t.rotation, &t.scaling})
                if (!keys->empty()) ++curveNodeCount, curveCount += 3;
    };
    for (const auto& s : scene.stacks) {
        // Each stack adds its implicit base layer plus its explicit layers.
        layerCount += 1 + s.layers.size();
        countTracks(s.tracks);
        for (const AnimLayer& l : s.layers) countTracks(l.tracks);
    }
    struct Def {
        const char* type;
        size_t count;
    };
    // Only textures whose owner embeds bytes get a Video object, as in the loop that writes
    // textures.
    const size_t videoCount = static_cast<size_t>(std::count_if(
        textureOwner.begin(), textureOwner.end(), [](const Material* m) { return !m->embeddedTexture.empty(); }));
    const Def defs[] = {
        {"GlobalSettings", 1},
        {"Model", scene.nodes.size()},
        {"Geometry", scene.meshes.size()},
        {"Material", scene.materials.size()},
        {"Texture", textureFiles.size()},
        {"Video", videoCount},
        {"AnimationStack", scene.stacks.size()},
        {"AnimationLayer", layerCount},
        {"AnimationCurveNode", curveNodeCount},
        {"AnimationCurve", curveCount},
    };
    size_t total = 0;
    // The total includes every kind, while kinds with a zero count get no ObjectType entry.
    for (const Def& d : defs) total += d.count;
    {
        Record definitions = scopedRecord("Definitions");
        definitions.add("Version", {Value::int32(100)});
        definitions.add("Count", {Value::int32(static_cast<long long>(total))});
        for (const Def& d : defs) {
            if (!d.count) continue;
            Record& type = definitions.add("ObjectType", {Value::string(d.type)});
            type.add("Count", {Value::int32(static_cast<long long>(d.count))});
            // The model template is attached only to the Model entry, and only when the scene
            // supplies one.
            if (std::string(d.type) == "Model" && !scene.modelTemplate.empty()) {
                Record& p = type.add("PropertyTemplate", {Value::string("FbxNode")}).add("Properties70");
                for (const TemplateProperty& t : scene.modelTemplate)
                    p.children.push_back(property(t.name, t.type, t.label, t.flags, t.numbers));
            }
        }
        document.push_back(std::move(definitions));
    }

    Record objects = scopedRecord("Objects");
    Record connections = scopedRecord("Connections");

    // Geometry
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        const Mesh& m = scene.meshes[i];
        const long long id = geometryBase + static_cast<long long>(i);
        Record& g = objects.add("Geometry", {Value::int64(id), Value::name("Geometry", m.name), Value::string("Mesh")});
        std::vector<double> v;
        for (const auto& p : m.controlPoints) v.insert(v.end(), {p.x, p.y, p.z});
        g.add("Vertices", {Value::doubleArray(v)});
        std::vector<std::int64_t> indices;
        for (const auto& poly : m.polygons)
            for (size_t k = 0; k < poly.size(); ++k) indices.push_back(k + 1 == poly.size() ? -poly[k] - 1 : poly[k]);
        g.add("PolygonVertexIndex", {Value::int32Array(indices)});
        g.add("GeometryVersion", {Value::int32(124)});

        {
            // Normals come one per corner in polygon order, hence ByPolygonVertex with Direct
            // references and no index array.
            Record& normals = g.add("LayerElementNormal", {Value::int32(0)});
            normals.add("Version", {Value::int32(101)});
            normals.add("Name", {Value::string("")});
            normals.add("MappingInformationType", {Value::string("ByPolygonVertex")});
            normals.add("ReferenceInformationType", {Value::string("Direct")});
            v.clear();
            for (const auto& n : m.normals) v.insert(v.end(), {n.x, n.y, n.z});
            normals.add("Normals", {Value::doubleArray(v)});
        }
        if (!m.uvs.empty()) {
            Record& uvs = g.add("LayerElementUV", {Value::int32(0)});
            uvs.add("Version", {Value::int32(101)});
            uvs.add("Name", {Value::string("UVMap")});
            uvs.add("MappingInformationType", {Value::string("ByPolygonVertex")});
            // UVs also come one per corner, but as IndexToDirect with an identity index 0, 1, 2
            // and so on, so corner k reads UV k.
            uvs.add("ReferenceInformationType", {Value::string("IndexToDirect")});
            v.clear();
            for (const auto& uv : m.uvs) v.insert(v.end(), {uv.x, uv.y});
            uvs.add("UV", {Value::doubleArray(v)});
            std::vector<std::int64_t> uvIndex;
            for (size_t k = 0; k < m.uvs.size(); ++k) uvIndex.push_back(static_cast<std::int64_t>(k));
            uvs.add("UVIndex", {Value::int32Array(uvIndex)});
        }
        {
            Record& materials = g.add("LayerElementMaterial", {Value::int32(0)});
            materials.add("Version", {Value::int32(101)});
            materials.add("Name", {Value::string("")});
            std::vector<std::int64_t> slots;
            // Without per-polygon slots every polygon uses the node's first material through the
            // single slot 0; otherwise each polygon's slot is written in polygon order.
            if (m.polygonMaterials.empty()) {
                materials.add("MappingInformationType", {Value::string("AllSame")});
                slots.push_back(0);
            } else {
                materials.add("MappingInformationType", {Value::string("ByPolygon")});
                slots.assign(m.polygonMaterials.begin(), m.polygonMaterials.end());
            }
            materials.add("ReferenceInformationType", {Value::string("IndexToDirect")});
            materials.add("Materials", {Value::int32Array(slots)});
        }
        Record& layer = g.add("Layer", {Value::int32(0)});
        layer.add("Version", {Value::int32(100)});
        // The Layer lists exactly the elements written above, in the same order, with UV only when
        // the mesh has UVs.
        std::vector<const char*> elements = {"LayerElementNormal"};
        if (!m.uvs.empty()) elements.push_back("LayerElementUV");
        elements.push_back("LayerElementMaterial");
        for (const char* type : elements) {
            Record& e = layer.add("LayerElement");
            e.add("Type", {Value::string(type)});
            e.add("TypedIndex", {Value::int32(0)});
        }
    }

    // Models, in array order so siblings keep their order.
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
        const Node& n = scene.nodes[i];
        const long long id = modelBase + static_cast<long long>(i);
        Record& model = objects.add(
            "Model", {Value::int64(id), Value::name("Model", n.name), Value::string(n.mesh >= 0 ? "Mesh" : "Null")});
        model.add("Version", {Value::int32(232)});
        Record& p = model.add("Properties70");
        // With onlyTranslation, the rotation and scaling settings and both Lcl Rotation and Lcl
        // Scaling are left out.
        if (!n.onlyTranslation) {
            p.children.push_back(property("RotationActive", "bool", "", "", {n.rotationActive ? 1.0 : 0.0}));
            p.children.push_back(property("InheritType", "enum", "", "", {double(n.inheritType)}));
            p.children.push_back(property("ScalingMax", "Vector3D", "Vector", "", {0, 0, 0}));
            if (n.mesh >= 0) p.children.push_back(property("DefaultAttributeIndex", "int", "Integer", "", {0}));
        }
        // A rotation order of 0 is not written; the pivot chain vectors are written only when
        // non-zero, and geometric scaling only when it differs from 1, 1, 1.
        if (n.rotationOrder != 0)
            p.children.push_back(property("RotationOrder", "enum", "", "", {double(n.rotationOrder)}));
        const std::pair<const char*, const glm::dvec3*> chain[] = {
            {"RotationOffset", &n.rotationOffset}, {"RotationPivot", &n.rotationPivot},
            {"ScalingOffset", &n.scalingOffset},   {"ScalingPivot", &n.scalingPivot},
            {"PreRotation", &n.preRotation},       {"PostRotation", &n.postRotation},
            {"GeometricTranslation", &n.geometricTranslation}, {"GeometricRotation", &n.geometricRotation}};
        for (const auto& [name, value] : chain)
            if (*value != glm::dvec3(0.0)) p.children.push_back(property(name, "Vector3D", "Vector", "", numbers(*value)));
        if (n.geometricScaling != glm::dvec3(1.0))
            p.children.push_back(property("GeometricScaling", "Vector3D", "Vector", "", numbers(n.geometricScaling)));
        p.children.push_back(property("Lcl Translation", "Lcl Translation", "", "A", numbers(n.translation)));
        if (!n.onlyTranslation) {
            p.children.push_back(property("Lcl Rotation", "Lcl Rotation", "", "A", numbers(n.rotation)));
            p.children.push_back(property("Lcl Scaling", "Lcl Scaling", "", "A", numbers(n.scaling)));
        }
        model.add("Shading", {Value::character('T')});
        model.add("Culling", {Value::string("CullingOff")});
        // Roots connect to id 0 and other nodes to their parent model; geometry and materials then
        // connect to this model, materials in the node's list order, which is the order polygon
        // slots index.
        const long long parentId = n.parent < 0 ? 0 : modelBase + n.parent;
        connections.children.push_back(link("OO", id, parentId));
        if (n.mesh >= 0) connections.children.push_back(link("OO", geometryBase + n.mesh, id));
        for (int mat : n.materials) connections.children.push_back(link("OO", materialBase + mat, id));
    }

    // Materials
    for (size_t i = 0; i < scene.materials.size(); ++i) {
        const Material& m = scene.materials[i];
        const long long id = materialBase + static_cast<long long>(i);
        // Phong adds the specular properties; shininess is written under two names with the same
        // value.
        const bool phong = m.shading == ShadingModel::Phong;
        Record& material =
            objects.add("Material", {Value::int64(id), Value::name("Material", m.name), Value::string("")});
        material.add("Version", {Value::int32(102)});
        material.add("ShadingModel", {Value::string(phong ? "phong" : "lambert")});
        material.add("MultiLayer", {Value::int32(0)});
        Record& p = material.add("Properties70");
        p.children.push_back(textProperty("ShadingModel", "KString", "", "", phong ? "Phong" : "Lambert"));
        p.children.push_back(property("AmbientColor", "Color", "", "A", numbers(m.ambient)));
        p.children.push_back(property("AmbientFactor", "Number", "", "A", {m.ambientFactor}));
        p.children.push_back(property("DiffuseColor", "Color", "", "A", numbers(m.diffuse)));
        p.children.push_back(property("DiffuseFactor", "Number", "", "A", {m.diffuseFactor}));
        p.children.push_back(property("EmissiveColor", "Color", "", "A", {0, 0, 0}));
        p.children.push_back(property("EmissiveFactor", "Number", "", "A", {0}));
        if (phong) {
            p.children.push_back(property("SpecularColor", "Color", "", "A", numbers(m.specular)));
            p.children.push_back(property("SpecularFactor", "Number", "", "A", {m.specularFactor}));
            p.children.push_back(property("ShininessExponent", "Number", "", "A", {m.shininess}));
            p.children.push_back(property("Shininess", "Number", "", "A", {m.shininess}));
        }
        // A textured material gets an OP link from its shared texture to its DiffuseColor
        // property.
        if (materialTexture[i] >= 0)
            connections.children.push_back(link("OP", textureBase + materialTexture[i], id, "DiffuseColor"));
    }

    // Textures, with a video object for those whose bytes the file carries.
    for (size_t i = 0; i < textureFiles.size(); ++i) {
        const std::string& file = textureFiles[i];
        const Material* owner = textureOwner[i];
        // The relative name falls back to the full file name; base is the part after the last
        // slash or backslash, so tex/wood.png gives wood.png.
        const std::string relative = owner->textureRelativeName.empty() ? file : owner->textureRelativeName;
        const size_t slash = file.find_last_of("/\\");
        const std::string base = file.substr(slash == std::string::npos ? 0 : slash + 1);
        const long long textureId = textureBase + static_cast<long long>(i);
        if (!owner->embeddedTexture.empty()) {
            // Video ids reuse the texture's index, so they skip the indices of textures that are
            // not embedded; each video connects to its texture.
            const long long videoId = videoBase + static_cast<long long>(i);
            Record& video =
                objects.add("Video", {Value::int64(videoId), Value::name("Video", base), Value::string("Clip")});
            video.add("Type", {Value::string("Clip")});
            video.add("Properties70").children.push_back(textProperty("Path", "KString", "XRefUrl", "", file));
            video.add("UseMipMap", {Value::int32(0)});
            video.add("Filename", {Value::string(file)});
            video.add("RelativeFilename", {Value::string(relative)});
            video.add("Content", {Value::raw(owner->embeddedTexture)});
            connections.children.push_back(link("OO", videoId, textureId));
        }
        Record& texture =
            objects.add("Texture", {Value::int64(textureId), Value::name("Texture", base), Value::string("")});
        texture.add("Type", {Value::string("TextureVideoClip")});
        texture.add("Version", {Value::int32(202)});
        texture.add("TextureName", {Value::string("Texture::" + base)});
        texture.add("Properties70").children.push_back(property("UseMaterial", "bool", "", "", {1}));
        texture.add("FileName", {Value::string(file)});
        texture.add("RelativeFilename", {Value::string(relative)});
        texture.add("ModelUVTranslation", {Value::float64(0), Value::float64(0)});
        texture.add("ModelUVScaling", {Value::float64(1), Value::float64(1)});
        texture.add("Texture_Alpha_Source", {Value::string("None")});
        texture.add("Cropping", {Value::int32(0), Value::int32(0), Value::int32(0), Value::int32(0)});
    }

    // Animation: stack <- layers <- curve node (T, R or S of a model) <- 3 curves.
    auto addTracks = [&](const std::vector<NodeTrack>& tracks, long long layerId) {
        // For each non-empty channel of each track, writes one curve node linked to the layer and
        // to the model's Lcl property, plus one curve per axis linked to the curve node's d|X, d|Y
        // or d|Z.
        for (const NodeTrack& t : tracks) {
            const long long modelId = modelBase + t.node;
            const std::pair<const std::vector<VectorKey>*, const char*> channels[] = {
                {&t.translation, "T"}, {&t.rotation, "R"}, {&t.scaling, "S"}};
            for (const auto& [keys, tag] : channels) {
                if (keys->empty()) continue;
                const long long nodeId = nextAnimId++;
                // The curve node's default values and each curve's Default come from the first
                // key.
                const glm::dvec3 first = keys->front().value;
                Record& curveNode = objects.add(
                    "AnimationCurveNode", {Value::int64(nodeId), Value::name("AnimCurveNode", tag), Value::string("")});
                Record& p = curveNode.add("Properties70");
                p.children.push_back(property("d|X", "Number", "", "A", {first.x}));
                p.children.push_back(property("d|Y", "Number", "", "A", {first.y}));
                p.children.push_back(property("d|Z", "Number", "", "A", {first.z}));
                connections.children.push_back(link("OO", nodeId, layerId));
                connections.children.push_back(
                    link("OP", nodeId, modelId,
                         tag[0] == 'T' ? "Lcl Translation" : tag[0] == 'R' ? "Lcl Rotation" : "Lcl Scaling"));
                const char* axes[3] = {"d|X", "d|Y", "d|Z"};
                for (int a = 0; a < 3; ++a) {
                    const long long curveId = nextAnimId++;
                    std::vector<std::int64_t> times;
                    std::vector<float> values;
                    for (const VectorKey& k : *keys) {
                        times.push_back(ticks(k.time));
                        // Key values are narrowed to float for KeyValueFloat, while key times
                        // become integer ticks.
                        values.push_back(static_cast<float>(k.value[a]));
                    }
                    Record& curve = objects.add(
                        "AnimationCurve", {Value::int64(curveId), Value::name("AnimCurve", ""), Value::string("")});
                    curve.add("Default", {Value::float64(first[a])});
                    curve.add("KeyVer", {Value::int32(4009)});
                    curve.add("KeyTime", {Value::int64Array(times)});
                    curve.add("KeyValueFloat", {Value::floatArray(values)});
                    // All axes of all channels in a track share the track's key attributes, laid
                    // out over that channel's key count.
                    addKeyAttrs(curve, t, keys->size());
                    connections.children.push_back(link("OP", curveId, nodeId, axes[a]));
                }
            }
        }
    };
    for (const AnimStack& s : scene.stacks) {
        // Each stack takes the next two ids for itself and its BaseLayer before its tracks, and
        // each explicit layer takes an id before its own tracks. Example: a first stack with one
        // translation track gets stack 500000000, layer 500000001, curve node 500000002 and curves
        // 500000003 to 500000005.
        const long long stackId = nextAnimId++;
        const long long layerId = nextAnimId++;
        const long long start = ticks(s.start), stop = ticks(s.stop);
        Record& stack =
            objects.add("AnimationStack", {Value::int64(stackId), Value::name("AnimStack", s.name), Value::string("")});
        Record& p = stack.add("Properties70");
        p.children.push_back(timeProperty("LocalStart", start));
        p.children.push_back(timeProperty("LocalStop", stop));
        p.children.push_back(timeProperty("ReferenceStart", start));
        p.children.push_back(timeProperty("ReferenceStop", stop));
        // The base layer carries the stack's own tracks and has no properties.
        objects.children.push_back(scopedRecord(
            "AnimationLayer", {Value::int64(layerId), Value::name("AnimLayer", "BaseLayer"), Value::string("")}));
        connections.children.push_back(link("OO", layerId, stackId));
        addTracks(s.tracks, layerId);
        for (const AnimLayer& l : s.layers) {
            const long long id = nextAnimId++;
            Record& layer =
                objects.add("AnimationLayer", {Value::int64(id), Value::name("AnimLayer", l.name), Value::string("")});
            // An explicit layer gets Properties70 only when it sets a weight or a blend mode.
            if (l.weight || l.blendMode) {
                Record& lp = layer.add("Properties70");
                if (l.weight) lp.children.push_back(property("Weight", "Number", "", "A", {*l.weight}));
                if (l.blendMode) lp.children.push_back(property("BlendMode", "enum", "", "", {double(*l.blendMode)}));
            }
            connections.children.push_back(link("OO", id, stackId));
            addTracks(l.tracks, id);
        }
    }
    document.push_back(std::move(objects));
    document.push_back(std::move(connections));

    Record takes = scopedRecord("Takes");
    takes.add("Current", {Value::string(active)});
    for (const AnimStack& s : scene.stacks) {
        // Only stacks with hasTake get a Take entry; its file name replaces spaces with
        // underscores, so Run Cycle gives Run_Cycle.tak, and its times are the stack's own start
        // and stop.
        if (!s.hasTake) continue;
        std::string file = s.name;
        std::replace(file.begin(), file.end(), ' ', '_');
        const long long start = ticks(s.start), stop = ticks(s.stop);
        Record& take = takes.add("Take", {Value::string(s.name)});
        take.add("FileName", {Value::string(file + ".tak")});
        take.add("LocalTime", {Value::int64(start), Value::int64(stop)});
        take.add("ReferenceTime", {Value::int64(start), Value::int64(stop)});
    }
    document.push_back(std::move(takes));
    return document;
}

bool writeFbxAscii(const Scene& scene, const std::string& path, std::string* error)
{
    // Validation runs first because sceneRecords relies on valid indices; no file is opened when a
    // check fails.
    if (!validateScene(scene, error)) return false;
    const std::string text = asciiText(sceneRecords(scene));
    // Binary mode writes the text byte for byte with no newline translation, and trunc replaces
    // any existing content.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return fail(error, "cannot open " + path + " for writing");
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the stream, so checking it afterwards catches failures during both the write
    // and the flush; a failure after opening can leave the file partly written.
    file.close();
    if (!file) return fail(error, "cannot write " + path);
    return true;
}

// Each face holds its outward normal, four corners as 0/1 selectors of the low or high coordinate
// per axis, and the two axis indices u and v used for planar UVs.
const BoxFace kBoxFaces[6] = {
    {{1, 0, 0}, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, 2, 1},
    {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, 2, 1},
    {{0, 1, 0}, {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}, 0, 2},
    {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, 0, 2},
    {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, 0, 1},
    {{0, 0, -1}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0, 1},
};

// Unit-square UVs for the four corners of every face, used when no positive UV scale is given.
const double kBoxFaceUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

glm::dvec3 boxCorner(const BoxFace& face, int k, glm::dvec3 lo, glm::dvec3 hi)
{
    const int* c = face.corner[k];
    // Example: corner 1, 0, 1 with lo 0, 0, 0 and hi 2, 3, 4 gives 2, 0, 4.
    return glm::dvec3(c[0] ? hi.x : lo.x, c[1] ? hi.y : lo.y, c[2] ? hi.z : lo.z);
}

void appendBox(Mesh& mesh, glm::dvec3 lo, glm::dvec3 hi, double uvScale)
{
    // Each face gets four control points of its own, 24 per box, so every corner carries its
    // face's normal and UV; polygons index the newly added points, so a box can be appended to a
    // mesh that already holds points.
    for (const BoxFace& f : kBoxFaces) {
        std::vector<int> poly;
        for (int k = 0; k < 4; ++k) {
            const glm::dvec3 p = boxCorner(f, k, lo, hi);
            poly.push_back(static_cast<int>(mesh.controlPoints.size()));
            mesh.controlPoints.push_back(p);
            mesh.normals.push_back(f.normal);
            // With a positive uvScale, UVs project the corner onto the face's u and v axes;
            // example: the +X face (u 2, v 1) with corner 2, 0, 4 at scale 0.5 gives UV 2, 0.
            if (uvScale > 0.0)
                mesh.uvs.emplace_back(p[f.u] * uvScale, p[f.v] * uvScale);
            else
                mesh.uvs.emplace_back(kBoxFaceUv[k][0], kBoxFaceUv[k][1]);
        }
        mesh.polygons.push_back(std::move(poly));
    }
}

Mesh makeBox(const std::string& name, glm::dvec3 lo, glm::dvec3 hi)
{
    Mesh m;
    m.name = name;
    // Leaves polygonMaterials empty, so the mesh is written with a single AllSame material slot.
    appendBox(m, lo, hi);
    return m;
}

Mesh makeTriangle(const std::string& name, glm::dvec3 normal)
{
    Mesh m;
    m.name = name;
    // One triangle without UVs, so no UV layer is written; all three corners share the given
    // normal.
    m.controlPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.polygons = {{0, 1, 2}};
    m.normals = {normal, normal, normal};
    return m;
}

}  // namespace fbxw
