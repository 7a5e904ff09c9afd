#include "tools/FbxAsciiWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace fbxw {

int Mesh::cornerCount() const
{
    int n = 0;
    for (const auto& p : polygons) n += static_cast<int>(p.size());
    return n;
}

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

NodeTrack& AnimStack::track(int node)
{
    for (auto& t : tracks)
        if (t.node == node) return t;
    tracks.push_back(NodeTrack{});
    tracks.back().node = node;
    return tracks.back();
}

int Scene::addMesh(Mesh mesh)
{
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
    AnimStack s;
    s.name = name;
    s.start = start;
    s.stop = stop;
    stacks.push_back(std::move(s));
    return stacks.back();
}

long long secondsToTicks(double seconds)
{
    return std::llround(seconds * static_cast<double>(kTicksPerSecond));
}

namespace {

bool fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

// Shortest text that reads back as the same double.
std::string num(double v)
{
    if (v == 0.0) return "0";  // also folds -0
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string vec(const glm::dvec3& v) { return num(v.x) + "," + num(v.y) + "," + num(v.z); }

std::string base64(const std::vector<unsigned char>& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned b0 = bytes[i];
        const unsigned b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const unsigned b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const unsigned v = (b0 << 16) | (b1 << 8) | b2;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// Names go inside double quotes; the format has no escape for them.
bool nameOk(const std::string& s)
{
    return s.find_first_of("\"\n\r") == std::string::npos;
}

void writeArray(std::ostream& out, const std::string& indent, const char* key,
                const std::vector<std::string>& values)
{
    out << indent << key << ": *" << values.size() << " {\n" << indent << "\ta: ";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out << (i % 16 == 0 ? ",\n" + indent + "\t" : std::string(","));
        out << values[i];
    }
    out << "\n" << indent << "}\n";
}

}  // namespace

bool validateScene(const Scene& scene, std::string* error)
{
    const int nodeCount = static_cast<int>(scene.nodes.size());
    for (int i = 0; i < nodeCount; ++i) {
        const Node& n = scene.nodes[i];
        const std::string where = "node " + std::to_string(i) + " (" + n.name + ")";
        if (!nameOk(n.name)) return fail(error, where + ": name holds a quote or line break");
        if (n.parent < -1 || n.parent >= nodeCount || n.parent == i)
            return fail(error, where + ": bad parent index");
        // Walk up: a cycle never reaches the root.
        int p = n.parent, steps = 0;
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
        const size_t corners = static_cast<size_t>(m.cornerCount());
        if (m.normals.size() != corners) return fail(error, where + ": normal count != corner count");
        if (!m.uvs.empty() && m.uvs.size() != corners)
            return fail(error, where + ": UV count != corner count");
        if (!m.polygonMaterials.empty() && m.polygonMaterials.size() != m.polygons.size())
            return fail(error, where + ": polygon material count != polygon count");
        for (int slot : m.polygonMaterials)
            if (slot < 0) return fail(error, where + ": negative polygon material slot");
    }
    for (size_t i = 0; i < scene.materials.size(); ++i)
        if (!nameOk(scene.materials[i].name) || !nameOk(scene.materials[i].diffuseTexture) ||
            !nameOk(scene.materials[i].textureRelativeName))
            return fail(error, "material " + std::to_string(i) + ": name holds a quote or line break");
    for (const AnimStack& s : scene.stacks) {
        if (!nameOk(s.name) || s.name.empty())
            return fail(error, "animation stack with an empty or unquotable name");
        if (s.stop < s.start) return fail(error, "animation stack " + s.name + ": stop before start");
        for (const NodeTrack& t : s.tracks) {
            if (t.node < 0 || t.node >= nodeCount)
                return fail(error, "animation stack " + s.name + ": track of a bad node index");
            for (const auto* keys : {&t.translation, &t.rotation, &t.scaling})
                for (size_t k = 1; k < keys->size(); ++k)
                    if ((*keys)[k].time < (*keys)[k - 1].time)
                        return fail(error, "animation stack " + s.name + ": keys not sorted by time");
        }
    }
    if (!nameOk(scene.activeStack)) return fail(error, "active stack name holds a quote or line break");
    return true;
}

bool writeFbxAscii(const Scene& scene, const std::string& path, std::string* error)
{
    if (!validateScene(scene, error)) return false;

    // Object ids: fixed bases per kind keep files stable between runs.
    const long long modelBase = 100000000LL, geometryBase = 200000000LL, materialBase = 300000000LL,
                    textureBase = 400000000LL, animBase = 500000000LL, documentId = 900000000LL;
    long long nextAnimId = animBase;

    // One texture object per distinct file name, shared by the materials using it.
    // Its owner gives the relative name and any embedded bytes: the first
    // material that embeds the file, else the first that names it.
    std::vector<std::string> textureFiles;
    std::vector<const Material*> textureOwner;
    std::vector<int> materialTexture(scene.materials.size(), -1);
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
    if (active.empty() && !scene.stacks.empty()) active = scene.stacks.front().name;
    const AnimStack* activeStack = nullptr;
    for (const auto& s : scene.stacks)
        if (s.name == active) {
            activeStack = &s;
            break;
        }
    const double spanStart = scene.hasTimeSpan ? scene.timeSpanStart : activeStack ? activeStack->start : 0.0;
    const double spanStop = scene.hasTimeSpan ? scene.timeSpanStop : activeStack ? activeStack->stop : 0.0;

    std::ostringstream out;
    std::ostringstream conns;  // Connections, gathered while objects are written

    out << "; FBX 7.4.0 project file\n"
           "; ----------------------------------------------------\n\n"
           "FBXHeaderExtension:  {\n"
           "\tFBXHeaderVersion: 1003\n"
           "\tFBXVersion: 7400\n"
           "\tCreationTimeStamp:  {\n"
           "\t\tVersion: 1000\n\t\tYear: 2012\n\t\tMonth: 1\n\t\tDay: 1\n"
           "\t\tHour: 0\n\t\tMinute: 0\n\t\tSecond: 0\n\t\tMillisecond: 0\n"
           "\t}\n"
           "\tCreator: \"levelbuilder FBX ASCII writer\"\n"
           "}\n"
           "GlobalSettings:  {\n"
           "\tVersion: 1000\n"
           "\tProperties70:  {\n"
           "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n"
           "\t\tP: \"UpAxisSign\", \"int\", \"Integer\", \"\",1\n"
           "\t\tP: \"FrontAxis\", \"int\", \"Integer\", \"\",2\n"
           "\t\tP: \"FrontAxisSign\", \"int\", \"Integer\", \"\",1\n"
           "\t\tP: \"CoordAxis\", \"int\", \"Integer\", \"\",0\n"
           "\t\tP: \"CoordAxisSign\", \"int\", \"Integer\", \"\",1\n"
           "\t\tP: \"OriginalUpAxis\", \"int\", \"Integer\", \"\",1\n"
           "\t\tP: \"OriginalUpAxisSign\", \"int\", \"Integer\", \"\",1\n"
           "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
           "\t\tP: \"OriginalUnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
           "\t\tP: \"AmbientColor\", \"ColorRGB\", \"Color\", \"\",0,0,0\n"
           "\t\tP: \"DefaultCamera\", \"KString\", \"\", \"\", \"Producer Perspective\"\n"
           // Default time mode: key times come out of Assimp in seconds.
           "\t\tP: \"TimeMode\", \"enum\", \"\", \"\",0\n"
           "\t\tP: \"TimeSpanStart\", \"KTime\", \"Time\", \"\","
        << secondsToTicks(spanStart)
        << "\n"
           "\t\tP: \"TimeSpanStop\", \"KTime\", \"Time\", \"\","
        << secondsToTicks(spanStop)
        << "\n"
           "\t\tP: \"CustomFrameRate\", \"double\", \"Number\", \"\",-1\n"
           "\t}\n"
           "}\n\n";

    out << "Documents:  {\n"
           "\tCount: 1\n"
           "\tDocument: "
        << documentId
        << ", \"\", \"Scene\" {\n"
           "\t\tProperties70:  {\n"
           "\t\t\tP: \"SourceObject\", \"object\", \"\", \"\"\n"
           "\t\t\tP: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \""
        << active
        << "\"\n"
           "\t\t}\n"
           "\t\tRootNode: 0\n"
           "\t}\n"
           "}\n\n"
           "References:  {\n}\n\n";

    // Curve counts for the definitions.
    size_t layerCount = scene.stacks.size(), curveNodeCount = 0, curveCount = 0;
    for (const auto& s : scene.stacks)
        for (const auto& t : s.tracks) {
            if (!t.translation.empty()) ++curveNodeCount, curveCount += 3;
            if (!t.rotation.empty()) ++curveNodeCount, curveCount += 3;
            if (!t.scaling.empty()) ++curveNodeCount, curveCount += 3;
        }
    struct Def {
        const char* type;
        size_t count;
    };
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
    for (const Def& d : defs) total += d.count;
    out << "Definitions:  {\n\tVersion: 100\n\tCount: " << total << "\n";
    for (const Def& d : defs) {
        if (!d.count) continue;
        out << "\tObjectType: \"" << d.type << "\" {\n\t\tCount: " << d.count << "\n";
        if (std::string(d.type) == "Model" && !scene.modelTemplate.empty()) {
            out << "\t\tPropertyTemplate: \"FbxNode\" {\n\t\t\tProperties70:  {\n";
            for (const std::string& p : scene.modelTemplate) out << "\t\t\t\tP: " << p << "\n";
            out << "\t\t\t}\n\t\t}\n";
        }
        out << "\t}\n";
    }
    out << "}\n\n";

    out << "Objects:  {\n";

    // Geometry
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        const Mesh& m = scene.meshes[i];
        const long long id = geometryBase + static_cast<long long>(i);
        out << "\tGeometry: " << id << ", \"Geometry::" << m.name << "\", \"Mesh\" {\n";
        std::vector<std::string> v;
        v.reserve(m.controlPoints.size() * 3);
        for (const auto& p : m.controlPoints) {
            v.push_back(num(p.x));
            v.push_back(num(p.y));
            v.push_back(num(p.z));
        }
        writeArray(out, "\t\t", "Vertices", v);
        v.clear();
        for (const auto& poly : m.polygons)
            for (size_t k = 0; k < poly.size(); ++k)
                v.push_back(std::to_string(k + 1 == poly.size() ? -poly[k] - 1 : poly[k]));
        writeArray(out, "\t\t", "PolygonVertexIndex", v);
        out << "\t\tGeometryVersion: 124\n";

        out << "\t\tLayerElementNormal: 0 {\n"
               "\t\t\tVersion: 101\n"
               "\t\t\tName: \"\"\n"
               "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
               "\t\t\tReferenceInformationType: \"Direct\"\n";
        v.clear();
        for (const auto& n : m.normals) {
            v.push_back(num(n.x));
            v.push_back(num(n.y));
            v.push_back(num(n.z));
        }
        writeArray(out, "\t\t\t", "Normals", v);
        out << "\t\t}\n";

        if (!m.uvs.empty()) {
            out << "\t\tLayerElementUV: 0 {\n"
                   "\t\t\tVersion: 101\n"
                   "\t\t\tName: \"UVMap\"\n"
                   "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
                   "\t\t\tReferenceInformationType: \"IndexToDirect\"\n";
            v.clear();
            for (const auto& uv : m.uvs) {
                v.push_back(num(uv.x));
                v.push_back(num(uv.y));
            }
            writeArray(out, "\t\t\t", "UV", v);
            v.clear();
            for (size_t k = 0; k < m.uvs.size(); ++k) v.push_back(std::to_string(k));
            writeArray(out, "\t\t\t", "UVIndex", v);
            out << "\t\t}\n";
        }

        out << "\t\tLayerElementMaterial: 0 {\n"
               "\t\t\tVersion: 101\n"
               "\t\t\tName: \"\"\n";
        v.clear();
        if (m.polygonMaterials.empty()) {
            out << "\t\t\tMappingInformationType: \"AllSame\"\n";
            v.push_back("0");
        } else {
            out << "\t\t\tMappingInformationType: \"ByPolygon\"\n";
            for (int slot : m.polygonMaterials) v.push_back(std::to_string(slot));
        }
        out << "\t\t\tReferenceInformationType: \"IndexToDirect\"\n";
        writeArray(out, "\t\t\t", "Materials", v);
        out << "\t\t}\n";

        out << "\t\tLayer: 0 {\n"
               "\t\t\tVersion: 100\n"
               "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
        if (!m.uvs.empty())
            out << "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n";
        out << "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
               "\t\t}\n"
               "\t}\n";
    }

    // Models, in array order so siblings keep their order.
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
        const Node& n = scene.nodes[i];
        const long long id = modelBase + static_cast<long long>(i);
        out << "\tModel: " << id << ", \"Model::" << n.name << "\", \""
            << (n.mesh >= 0 ? "Mesh" : "Null") << "\" {\n"
            << "\t\tVersion: 232\n"
               "\t\tProperties70:  {\n";
        if (!n.onlyTranslation) {
            out << "\t\t\tP: \"RotationActive\", \"bool\", \"\", \"\"," << (n.rotationActive ? 1 : 0) << "\n"
                << "\t\t\tP: \"InheritType\", \"enum\", \"\", \"\"," << n.inheritType << "\n"
                << "\t\t\tP: \"ScalingMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n";
            if (n.mesh >= 0) out << "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n";
        }
        if (n.rotationOrder != 0) out << "\t\t\tP: \"RotationOrder\", \"enum\", \"\", \"\"," << n.rotationOrder << "\n";
        const std::pair<const char*, const glm::dvec3*> chain[] = {
            {"RotationOffset", &n.rotationOffset}, {"RotationPivot", &n.rotationPivot},
            {"ScalingOffset", &n.scalingOffset},   {"ScalingPivot", &n.scalingPivot},
            {"PreRotation", &n.preRotation},       {"PostRotation", &n.postRotation},
            {"GeometricTranslation", &n.geometricTranslation}, {"GeometricRotation", &n.geometricRotation}};
        for (const auto& [name, value] : chain)
            if (*value != glm::dvec3(0.0))
                out << "\t\t\tP: \"" << name << "\", \"Vector3D\", \"Vector\", \"\"," << vec(*value) << "\n";
        if (n.geometricScaling != glm::dvec3(1.0))
            out << "\t\t\tP: \"GeometricScaling\", \"Vector3D\", \"Vector\", \"\"," << vec(n.geometricScaling) << "\n";
        out << "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\"," << vec(n.translation) << "\n";
        if (!n.onlyTranslation)
            out << "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\"," << vec(n.rotation) << "\n"
                << "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\"," << vec(n.scaling) << "\n";
        out << "\t\t}\n"
               "\t\tShading: T\n"
               "\t\tCulling: \"CullingOff\"\n"
               "\t}\n";
        const long long parentId = n.parent < 0 ? 0 : modelBase + n.parent;
        conns << "\tC: \"OO\"," << id << "," << parentId << "\n";
        if (n.mesh >= 0) conns << "\tC: \"OO\"," << geometryBase + n.mesh << "," << id << "\n";
        for (int mat : n.materials) conns << "\tC: \"OO\"," << materialBase + mat << "," << id << "\n";
    }

    // Materials
    for (size_t i = 0; i < scene.materials.size(); ++i) {
        const Material& m = scene.materials[i];
        const long long id = materialBase + static_cast<long long>(i);
        const bool phong = m.shading == ShadingModel::Phong;
        out << "\tMaterial: " << id << ", \"Material::" << m.name << "\", \"\" {\n"
            << "\t\tVersion: 102\n"
            << "\t\tShadingModel: \"" << (phong ? "phong" : "lambert") << "\"\n"
            << "\t\tMultiLayer: 0\n"
               "\t\tProperties70:  {\n"
            << "\t\t\tP: \"ShadingModel\", \"KString\", \"\", \"\", \"" << (phong ? "Phong" : "Lambert") << "\"\n"
            << "\t\t\tP: \"AmbientColor\", \"Color\", \"\", \"A\"," << vec(m.ambient) << "\n"
            << "\t\t\tP: \"AmbientFactor\", \"Number\", \"\", \"A\"," << num(m.ambientFactor) << "\n"
            << "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\"," << vec(m.diffuse) << "\n"
            << "\t\t\tP: \"DiffuseFactor\", \"Number\", \"\", \"A\"," << num(m.diffuseFactor) << "\n"
            << "\t\t\tP: \"EmissiveColor\", \"Color\", \"\", \"A\",0,0,0\n"
            << "\t\t\tP: \"EmissiveFactor\", \"Number\", \"\", \"A\",0\n";
        if (phong)
            out << "\t\t\tP: \"SpecularColor\", \"Color\", \"\", \"A\"," << vec(m.specular) << "\n"
                << "\t\t\tP: \"SpecularFactor\", \"Number\", \"\", \"A\"," << num(m.specularFactor) << "\n"
                << "\t\t\tP: \"ShininessExponent\", \"Number\", \"\", \"A\"," << num(m.shininess) << "\n"
                << "\t\t\tP: \"Shininess\", \"Number\", \"\", \"A\"," << num(m.shininess) << "\n";
        out << "\t\t}\n\t}\n";
        if (materialTexture[i] >= 0)
            conns << "\tC: \"OP\"," << textureBase + materialTexture[i] << "," << id << ", \"DiffuseColor\"\n";
    }

    // Textures, with a video object for those whose bytes the file carries.
    const long long videoBase = 450000000LL;
    for (size_t i = 0; i < textureFiles.size(); ++i) {
        const std::string& file = textureFiles[i];
        const Material* owner = textureOwner[i];
        const std::string relative = owner->textureRelativeName.empty() ? file : owner->textureRelativeName;
        std::string base = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
        if (!owner->embeddedTexture.empty()) {
            const long long videoId = videoBase + static_cast<long long>(i);
            out << "\tVideo: " << videoId << ", \"Video::" << base << "\", \"Clip\" {\n"
                << "\t\tType: \"Clip\"\n"
                << "\t\tProperties70:  {\n"
                << "\t\t\tP: \"Path\", \"KString\", \"XRefUrl\", \"\", \"" << file << "\"\n"
                << "\t\t}\n"
                << "\t\tUseMipMap: 0\n"
                << "\t\tFilename: \"" << file << "\"\n"
                << "\t\tRelativeFilename: \"" << relative << "\"\n"
                << "\t\tContent: , \"" << base64(owner->embeddedTexture) << "\"\n"
                << "\t}\n";
            conns << "\tC: \"OO\"," << videoId << "," << textureBase + static_cast<long long>(i) << "\n";
        }
        out << "\tTexture: " << textureBase + static_cast<long long>(i) << ", \"Texture::" << base << "\", \"\" {\n"
            << "\t\tType: \"TextureVideoClip\"\n"
               "\t\tVersion: 202\n"
            << "\t\tTextureName: \"Texture::" << base << "\"\n"
            << "\t\tProperties70:  {\n"
               "\t\t\tP: \"UseMaterial\", \"bool\", \"\", \"\",1\n"
               "\t\t}\n"
            << "\t\tFileName: \"" << file << "\"\n"
            << "\t\tRelativeFilename: \"" << relative << "\"\n"
            << "\t\tModelUVTranslation: 0,0\n"
               "\t\tModelUVScaling: 1,1\n"
               "\t\tTexture_Alpha_Source: \"None\"\n"
               "\t\tCropping: 0,0,0,0\n"
               "\t}\n";
    }

    // Animation: stack <- layer <- curve node (T or R of a model) <- 3 curves.
    for (const AnimStack& s : scene.stacks) {
        const long long stackId = nextAnimId++;
        const long long layerId = nextAnimId++;
        const long long start = secondsToTicks(s.start), stop = secondsToTicks(s.stop);
        out << "\tAnimationStack: " << stackId << ", \"AnimStack::" << s.name << "\", \"\" {\n"
            << "\t\tProperties70:  {\n"
            << "\t\t\tP: \"LocalStart\", \"KTime\", \"Time\", \"\"," << start << "\n"
            << "\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\"," << stop << "\n"
            << "\t\t\tP: \"ReferenceStart\", \"KTime\", \"Time\", \"\"," << start << "\n"
            << "\t\t\tP: \"ReferenceStop\", \"KTime\", \"Time\", \"\"," << stop << "\n"
            << "\t\t}\n\t}\n";
        out << "\tAnimationLayer: " << layerId << ", \"AnimLayer::BaseLayer\", \"\" {\n\t}\n";
        conns << "\tC: \"OO\"," << layerId << "," << stackId << "\n";

        for (const NodeTrack& t : s.tracks) {
            const long long modelId = modelBase + t.node;
            const std::pair<const std::vector<VectorKey>*, const char*> channels[] = {
                {&t.translation, "T"}, {&t.rotation, "R"}, {&t.scaling, "S"}};
            for (const auto& [keys, tag] : channels) {
                if (keys->empty()) continue;
                const long long nodeId = nextAnimId++;
                const glm::dvec3 first = keys->front().value;
                out << "\tAnimationCurveNode: " << nodeId << ", \"AnimCurveNode::" << tag << "\", \"\" {\n"
                    << "\t\tProperties70:  {\n"
                    << "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\"," << num(first.x) << "\n"
                    << "\t\t\tP: \"d|Y\", \"Number\", \"\", \"A\"," << num(first.y) << "\n"
                    << "\t\t\tP: \"d|Z\", \"Number\", \"\", \"A\"," << num(first.z) << "\n"
                    << "\t\t}\n\t}\n";
                conns << "\tC: \"OO\"," << nodeId << "," << layerId << "\n";
                conns << "\tC: \"OP\"," << nodeId << "," << modelId << ", \""
                      << (tag[0] == 'T' ? "Lcl Translation" : tag[0] == 'R' ? "Lcl Rotation" : "Lcl Scaling")
                      << "\"\n";
                const char* axes[3] = {"d|X", "d|Y", "d|Z"};
                for (int a = 0; a < 3; ++a) {
                    const long long curveId = nextAnimId++;
                    std::vector<std::string> times, values;
                    for (const VectorKey& k : *keys) {
                        times.push_back(std::to_string(secondsToTicks(k.time)));
                        values.push_back(num(static_cast<float>(k.value[a])));
                    }
                    out << "\tAnimationCurve: " << curveId << ", \"AnimCurve::\", \"\" {\n"
                        << "\t\tDefault: " << num(first[a]) << "\n"
                        << "\t\tKeyVer: 4009\n";
                    writeArray(out, "\t\t", "KeyTime", times);
                    writeArray(out, "\t\t", "KeyValueFloat", values);
                    // One key attribute for every key.
                    out << "\t\tKeyAttrFlags: *1 {\n\t\t\ta: " << t.keyFlags << "\n\t\t}\n"
                        << "\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: " << num(t.keyData[0]) << "," << num(t.keyData[1])
                        << "," << num(t.keyData[2]) << "," << num(t.keyData[3]) << "\n\t\t}\n"
                        << "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: " << keys->size() << "\n\t\t}\n"
                        << "\t}\n";
                    conns << "\tC: \"OP\"," << curveId << "," << nodeId << ", \"" << axes[a] << "\"\n";
                }
            }
        }
    }
    out << "}\n\n";

    out << "Connections:  {\n" << conns.str() << "}\n\n";

    out << "Takes:  {\n\tCurrent: \"" << active << "\"\n";
    for (const AnimStack& s : scene.stacks) {
        if (!s.hasTake) continue;
        std::string file = s.name;
        std::replace(file.begin(), file.end(), ' ', '_');
        const long long start = secondsToTicks(s.start), stop = secondsToTicks(s.stop);
        out << "\tTake: \"" << s.name << "\" {\n"
            << "\t\tFileName: \"" << file << ".tak\"\n"
            << "\t\tLocalTime: " << start << "," << stop << "\n"
            << "\t\tReferenceTime: " << start << "," << stop << "\n"
            << "\t}\n";
    }
    out << "}\n";

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return fail(error, "cannot open " + path + " for writing");
    const std::string text = out.str();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) return fail(error, "cannot write " + path);
    return true;
}

const BoxFace kBoxFaces[6] = {
    {{1, 0, 0}, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, 2, 1},
    {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, 2, 1},
    {{0, 1, 0}, {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}, 0, 2},
    {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, 0, 2},
    {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, 0, 1},
    {{0, 0, -1}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0, 1},
};

const double kBoxFaceUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

glm::dvec3 boxCorner(const BoxFace& face, int k, glm::dvec3 lo, glm::dvec3 hi)
{
    const int* c = face.corner[k];
    return glm::dvec3(c[0] ? hi.x : lo.x, c[1] ? hi.y : lo.y, c[2] ? hi.z : lo.z);
}

void appendBox(Mesh& mesh, glm::dvec3 lo, glm::dvec3 hi, double uvScale)
{
    for (const BoxFace& f : kBoxFaces) {
        std::vector<int> poly;
        for (int k = 0; k < 4; ++k) {
            const glm::dvec3 p = boxCorner(f, k, lo, hi);
            poly.push_back(static_cast<int>(mesh.controlPoints.size()));
            mesh.controlPoints.push_back(p);
            mesh.normals.push_back(f.normal);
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
    appendBox(m, lo, hi);
    return m;
}

Mesh makeTriangle(const std::string& name, glm::dvec3 normal)
{
    Mesh m;
    m.name = name;
    m.controlPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.polygons = {{0, 1, 2}};
    m.normals = {normal, normal, normal};
    return m;
}

}  // namespace fbxw
