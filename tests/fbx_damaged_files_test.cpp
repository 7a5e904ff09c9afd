// Damaged scene files through the kit import: a small scene built here byte
// by byte in the binary form (7.4 and 7.5 headers, every value type, a
// zlib-packed array, the mesh's arrays packed or raw) and written out as
// ASCII text, then spoiled at one place at a time. A damaged file is refused
// with an error text, never read outside its bytes (the sanitizer build runs
// this too); where the damage leaves the scene's content whole, importing
// that whole scene is just as honest.
#include "scene/FbxKit.h"
#include "tests/KitImport.h"
#include "tests/ScratchFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr long long kSecond = 46186158000LL;

// ---- binary form, by hand ----

struct Bytes {
    std::vector<unsigned char> b;
    bool wide = false;

    void raw(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
    }
    void u8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
    void u32(std::uint32_t v) { raw(&v, 4); }
    void u64(std::uint64_t v) { raw(&v, 8); }
    void word(std::uint64_t v) { wide ? u64(v) : u32(static_cast<std::uint32_t>(v)); }
    void set(std::size_t at, std::uint64_t v)
    {
        if (wide) std::memcpy(&b[at], &v, 8);
        else {
            const auto n = static_cast<std::uint32_t>(v);
            std::memcpy(&b[at], &n, 4);
        }
    }
    std::size_t wordSize() const { return wide ? 8 : 4; }

    void header(std::uint32_t version)
    {
        const char magic[] = "Kaydara FBX Binary  ";
        raw(magic, sizeof magic);
        u8(0x1a);
        u8(0x00);
        u32(version);
        wide = version >= 7500;
    }
    // Starts a record; returns where its header is, for end().
    std::size_t begin(const std::string& name)
    {
        const std::size_t at = b.size();
        word(0);
        word(0);
        word(0);
        u8(static_cast<unsigned>(name.size()));
        raw(name.data(), name.size());
        return at;
    }
    // Values are written between begin() and values(); children after it.
    void values(std::size_t at, std::uint64_t count)
    {
        const std::size_t start = at + 3 * wordSize() + 1 + b[at + 3 * wordSize()];
        set(at + wordSize(), count);
        set(at + 2 * wordSize(), b.size() - start);
    }
    void end(std::size_t at, bool nested)
    {
        if (nested) nullRecord();
        set(at, b.size());
    }
    void nullRecord() { b.insert(b.end(), 3 * wordSize() + 1, 0); }
    void str(char type, const std::string& s)
    {
        u8(static_cast<unsigned char>(type));
        u32(static_cast<std::uint32_t>(s.size()));
        raw(s.data(), s.size());
    }
    void i64(long long v)
    {
        u8('L');
        raw(&v, 8);
    }
    void f64(double v)
    {
        u8('D');
        raw(&v, 8);
    }
    template <class T>
    void array(char type, const std::vector<T>& v, bool packed)
    {
        std::vector<unsigned char> data(reinterpret_cast<const unsigned char*>(v.data()),
                                        reinterpret_cast<const unsigned char*>(v.data()) + v.size() * sizeof(T));
        u8(static_cast<unsigned char>(type));
        u32(static_cast<std::uint32_t>(v.size()));
        if (packed) {
            uLongf size = compressBound(static_cast<uLong>(data.size()));
            std::vector<unsigned char> z(size);
            compress(z.data(), &size, data.data(), static_cast<uLong>(data.size()));
            u32(1);
            u32(static_cast<std::uint32_t>(size));
            raw(z.data(), size);
        } else {
            u32(0);
            u32(static_cast<std::uint32_t>(data.size()));
            raw(data.data(), data.size());
        }
    }

    // A record: its values written by `vals`, `count` of them, then the
    // records written by `kids` (nested: closed by a null record).
    template <class Values, class Children>
    void record(const std::string& name, Values vals, std::uint64_t count, bool nested, Children kids)
    {
        const std::size_t at = begin(name);
        vals();
        values(at, count);
        kids();
        end(at, nested);
    }
    // An object record: id, "name\0\1class", subclass.
    template <class Children>
    void object(const std::string& kind, long long id, const std::string& name, const std::string& cls,
                const std::string& sub, Children kids)
    {
        record(kind, [&] {
            i64(id);
            str('S', name + std::string("\0\1", 2) + cls);
            str('S', sub);
        }, 3, true, kids);
    }
    void property(const std::string& name, const std::string& type, std::initializer_list<double> numbers)
    {
        record("P", [&] {
            str('S', name);
            str('S', type);
            str('S', "");
            str('S', "A");
            for (double x : numbers) f64(x);
        }, 4 + numbers.size(), false, [] {});
    }
    void link(long long from, long long to, const char* property = nullptr)
    {
        record("C", [&] {
            str('S', property ? "OP" : "OO");
            i64(from);
            i64(to);
            if (property) str('S', property);
        }, property ? 4 : 3, false, [] {});
    }
};

// How the hand-built scene writes its mesh's arrays.
struct MeshArrays {
    bool packed = false;
    std::vector<std::int32_t> polygons = {0, 1, -3};  // the polygon-vertex list
};

// The hand-built scene: "Cube", a one-triangle mesh at (1.5, -2, 1e10) whose
// x follows linear keys 0, 2, 4 at -5 ticks, 0 and 1 s (the key times a packed
// array); then a record holding one of each small value type.
std::vector<unsigned char> sampleBinary(std::uint32_t version, const MeshArrays& mesh = {})
{
    Bytes f;
    f.header(version);
    const auto none = [] {};
    f.record("FBXHeaderExtension", none, 0, true, [&] {
        f.record("FBXVersion", [&] {
            f.u8('I');
            f.u32(version);
        }, 1, false, none);
    });
    f.record("Objects", none, 0, true, [&] {
        f.object("Model", 7, "Cube", "Model", "Mesh", [&] {
            f.record("Properties70", none, 0, true,
                     [&] { f.property("Lcl Translation", "Lcl Translation", {1.5, -2.0, 1e10}); });
        });
        f.object("Geometry", 8, "Cube", "Geometry", "Mesh", [&] {
            f.record("Vertices", [&] { f.array<double>('d', {0, 0, 0, 1, 0, 0, 0, 1, 0}, mesh.packed); }, 1, false,
                     none);
            f.record("PolygonVertexIndex", [&] { f.array<std::int32_t>('i', mesh.polygons, mesh.packed); }, 1, false,
                     none);
        });
        f.object("AnimationStack", 10, "Take", "AnimStack", "", none);
        f.object("AnimationLayer", 11, "Base", "AnimLayer", "", none);
        f.object("AnimationCurveNode", 12, "T", "AnimCurveNode", "", [&] {
            f.record("Properties70", none, 0, true, [&] {
                f.property("d|X", "Number", {1.5});
                f.property("d|Y", "Number", {-2.0});
                f.property("d|Z", "Number", {1e10});
            });
        });
        f.object("AnimationCurve", 13, "", "AnimCurve", "", [&] {
            f.record("KeyTime", [&] { f.array<long long>('l', {-5, 0, kSecond}, true); }, 1, false, none);
            f.record("KeyValueFloat", [&] { f.array<float>('f', {0, 2, 4}, false); }, 1, false, none);
            f.record("KeyAttrFlags", [&] { f.array<std::int32_t>('i', {4}, false); }, 1, false, none);  // linear
            f.record("KeyAttrDataFloat", [&] { f.array<float>('f', {0, 0, 0, 0}, false); }, 1, false, none);
            f.record("KeyAttrRefCount", [&] { f.array<std::int32_t>('i', {3}, false); }, 1, false, none);
        });
    });
    f.record("Tiny", [&] {
        f.u8('Y');
        const std::int16_t s = -3;
        f.raw(&s, 2);
        f.u8('C');
        f.u8(1);
        f.u8('I');
        const std::int32_t i = -70000;
        f.raw(&i, 4);
        f.u8('F');
        const float x = 0.25f;
        f.raw(&x, 4);
        f.str('R', std::string("\x89PNG\0", 5));
        f.array<std::int32_t>('i', {5, -6}, false);
    }, 6, false, none);
    f.record("Connections", none, 0, true, [&] {
        f.link(7, 0);
        f.link(8, 7);
        f.link(11, 10);
        f.link(12, 11);
        f.link(12, 7, "Lcl Translation");
        f.link(13, 12, "d|X");
    });
    f.nullRecord();
    return f.b;
}

// The same scene as ASCII text, with comments, a bare-word value, an empty
// record and an array over two lines.
const std::string kAsciiScene =
    "; FBX 7.4.0 project file\n"
    "; a comment line\n"
    "FBXHeaderExtension:  {\n"
    "\tFBXVersion: 7400\n"
    "}\n"
    "Objects:  {\n"
    "\tModel: 7, \"Model::Cube\", \"Mesh\" {\n"
    "\t\tShading: T ; trailing comment\n"
    "\t\tProperties70:  {\n"
    "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1.5,-2,1e10\n"
    "\t\t}\n"
    "\t\tEmpty:  {\n"
    "\t\t}\n"
    "\t}\n"
    "\tGeometry: 8, \"Geometry::Cube\", \"Mesh\" {\n"
    "\t\tVertices: *9 {\n"
    "\t\t\ta: 0,0,0,1,0,0,\n"
    "\t\t\t0,1,0\n"
    "\t\t}\n"
    "\t\tPolygonVertexIndex: *3 {\n"
    "\t\t\ta: 0,1,-3\n"
    "\t\t}\n"
    "\t}\n"
    "\tAnimationStack: 10, \"AnimStack::Take\", \"\" {\n"
    "\t}\n"
    "\tAnimationLayer: 11, \"AnimLayer::Base\", \"\" {\n"
    "\t}\n"
    "\tAnimationCurveNode: 12, \"AnimCurveNode::T\", \"\" {\n"
    "\t\tProperties70:  {\n"
    "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\",1.5\n"
    "\t\t\tP: \"d|Y\", \"Number\", \"\", \"A\",-2\n"
    "\t\t\tP: \"d|Z\", \"Number\", \"\", \"A\",1e10\n"
    "\t\t}\n"
    "\t}\n"
    "\tAnimationCurve: 13, \"AnimCurve::\", \"\" {\n"
    "\t\tKeyTime: *3 {\n"
    "\t\t\ta: -5,0,46186158000\n"
    "\t\t}\n"
    "\t\tKeyValueFloat: *3 {\n"
    "\t\t\ta: 0,2,4\n"
    "\t\t}\n"
    "\t\tKeyAttrFlags: *1 {\n"
    "\t\t\ta: 4\n"
    "\t\t}\n"
    "\t\tKeyAttrDataFloat: *4 {\n"
    "\t\t\ta: 0,0,0,0\n"
    "\t\t}\n"
    "\t\tKeyAttrRefCount: *1 {\n"
    "\t\t\ta: 3\n"
    "\t\t}\n"
    "\t}\n"
    "}\n"
    "Connections:  {\n"
    "\tC: \"OO\",7,0\n"
    "\tC: \"OO\",8,7\n"
    "\tC: \"OO\",11,10\n"
    "\tC: \"OO\",12,11\n"
    "\tC: \"OP\",12,7, \"Lcl Translation\"\n"
    "\tC: \"OP\",13,12, \"d|X\"\n"
    "}\n";

// The scene written to a scratch file of its own and imported through the
// kit; null with the error text in *error when refused.
// The file the last import read.
std::string lastImported;

KFbxScene* importBytes(const void* data, std::size_t size, std::string* error)
{
    static int files = 0;
    lastImported = scratchDir() + "/file" + std::to_string(++files) + ".fbx";
    std::ofstream(lastImported, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return kitImport(lastImported, error);
}

KFbxScene* importBytes(const std::vector<unsigned char>& bytes, std::string* error)
{
    return importBytes(bytes.data(), bytes.size(), error);
}

KFbxScene* importText(const std::string& text, std::string* error)
{
    return importBytes(text.data(), text.size(), error);
}

// Rounded to the nearest tick.
KTime seconds(double s)
{
    return KTime(std::llround(s * static_cast<double>(KTime::kTicksPerSecond)));
}

// The hand-built scene as written: Cube under the root with its triangle, at
// its keys' x (0.5 s is halfway from 2 to 4) and its own y and z.
void expectTheWholeScene(KFbxScene* s)
{
    KFbxNode* cube = findNode(s->GetRootNode(), "Cube");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetParent(), s->GetRootNode());
    KFbxMesh* mesh = cube->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    ASSERT_EQ(mesh->GetControlPointsCount(), 3);
    const KFbxVector4& second = mesh->GetControlPoints()[1];
    EXPECT_EQ(second[0], 1.0);
    EXPECT_EQ(second[1], 0.0);
    EXPECT_EQ(second[2], 0.0);

    ASSERT_EQ(s->GetSrcObjectCount(KFbxAnimStack::ClassId), 1);
    s->GetEvaluator()->SetContext(KFbxCast<KFbxAnimStack>(s->GetSrcObject(KFbxAnimStack::ClassId, 0)));
    for (const auto& [time, x] : {std::pair<double, double>{0.0, 2.0}, {0.5, 3.0}, {1.0, 4.0}}) {
        SCOPED_TRACE("at " + std::to_string(time) + " s");
        const KFbxXMatrix m = s->GetEvaluator()->GetNodeGlobalTransform(cube, seconds(time));
        EXPECT_NEAR(m.Get(3, 0), x, 1e-6);
        EXPECT_NEAR(m.Get(3, 1), -2.0, 1e-6);
        EXPECT_NEAR(m.Get(3, 2), 1e10, 1e-6 * 1e10);
    }
}

TEST(HandBuiltFiles, ImportWithTheirMeshAndAnimation)
{
    const struct {
        const char* form;
        std::vector<unsigned char> bytes;
    } files[] = {
        {"binary 7.4", sampleBinary(7400)},
        {"binary 7.5", sampleBinary(7500)},
        {"ascii", std::vector<unsigned char>(kAsciiScene.begin(), kAsciiScene.end())},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.form);
        std::string error;
        KFbxScene* s = importBytes(file.bytes, &error);
        ASSERT_NE(s, nullptr) << error;
        expectTheWholeScene(s);
    }
}

// What a damaged file may come to. Refused is no scene and an error text
// that names the file.
enum class Outcome {
    Refused,         // the damage loses or changes content
    RefusedOrWhole,  // the content is all there: refused, or the whole scene
    RefusedOrRead,   // ufbx reads the damage as content of its own: refused, or
                     // the scene as the case says that reading gives it
};

void expectOutcome(KFbxScene* s, const std::string& error, Outcome outcome,
                   const std::function<void(KFbxScene*)>& asRead = {})
{
    if (s && outcome == Outcome::RefusedOrRead) {
        ASSERT_TRUE(asRead) << "read, and the case says nothing of what reading gives";
        asRead(s);
        return;
    }
    if (s && outcome == Outcome::RefusedOrWhole) {
        expectTheWholeScene(s);
        return;
    }
    EXPECT_EQ(s, nullptr) << "imported";
    EXPECT_NE(error.find(lastImported), std::string::npos) << error;
}

// Each case damages the 7.4 sample at one place.
TEST(DamagedFiles, BadLengthsAndOffsets)
{
    const std::vector<unsigned char> good = sampleBinary(7400);
    auto find = [&](const std::string& what) {
        auto at = std::search(good.begin(), good.end(), what.begin(), what.end());
        EXPECT_NE(at, good.end()) << what;
        return static_cast<std::size_t>(at - good.begin());
    };
    const std::size_t objects = find("Objects") - 13;
    const std::size_t keyTime = find("KeyTime") - 13;
    const std::size_t keyArray = keyTime + 13 + 7;  // its 'l' array
    const std::size_t verticesHeader = find("Vertices") - 13;
    const std::size_t vertexArray = verticesHeader + 13 + 8;
    const std::size_t nameLength = find(std::string("Cube\0\1Model", 11)) - 4;
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        Outcome outcome;
    };
    auto put32 = [](std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
    using O = Outcome;
    const Case cases[] = {
        {"cut inside the header", [](auto& b) { b.resize(24); }, O::Refused},
        {"cut inside a record header", [&](auto& b) { b.resize(objects + 6); }, O::Refused},
        {"cut inside a nested record", [&](auto& b) { b.resize(keyTime + 20); }, O::Refused},
        // Every record still ends where its children do.
        {"end offset past the file", [&](auto& b) { put32(b, objects, 0x7fffffff); }, O::RefusedOrWhole},
        {"end offset inside the name", [&](auto& b) { put32(b, objects, objects + 14); }, O::Refused},
        {"value bytes past the record", [&](auto& b) { put32(b, keyTime + 8, 4000); }, O::Refused},
        // The one array is whole, with its own count and length.
        {"more values than bytes", [&](auto& b) { put32(b, keyTime + 4, 500); }, O::RefusedOrWhole},
        {"fewer values than bytes", [&](auto& b) { put32(b, verticesHeader + 4, 0); }, O::Refused},
        {"unknown value type", [&](auto& b) { b[keyArray] = 'Q'; }, O::Refused},
        {"array count past its bytes", [&](auto& b) { put32(b, vertexArray + 1, 1000000); }, O::Refused},
        {"array of a huge count", [&](auto& b) { put32(b, vertexArray + 1, 0xffffffffu); }, O::Refused},
        {"unknown array encoding", [&](auto& b) { put32(b, keyArray + 5, 7); }, O::Refused},
        {"packed array damaged", [&](auto& b) { b[keyArray + 13 + 3] ^= 0xff; }, O::Refused},
        {"packed array of another length", [&](auto& b) { put32(b, keyArray + 1, 4); }, O::Refused},
        {"string length past the record", [&](auto& b) { put32(b, nameLength, 9999); }, O::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = good;
        c.damage(bytes);
        std::string error;
        expectOutcome(importBytes(bytes, &error), error, c.outcome);
    }
}

// A mesh that ufbx cannot read fails the whole file. Only a polygon that
// points past its mesh's vertices, for which ufbx gives no reason, is
// reported as the mesh's fault; a broken zlib stream or an array past the
// memory limit keeps its own reason.
TEST(DamagedFiles, AMeshThatCannotBeReadKeepsItsReason)
{
    // Each said of the file, by its name; the memory one is more than the
    // budget (or what earlier imports of this process left of it).
    using Said = std::string (*)(const std::string& path);
    const Said unread = [](const std::string& path) { return "A mesh of " + path + " cannot be read"; };
    const Said deflate = [](const std::string& path) {
        return "The file " + path + " cannot be read (Bad DEFLATE data)";
    };
    const Said memory = nullptr;
    const MeshArrays raw, packed{true}, pastRaw{false, {0, 1, -4}}, pastPacked{true, {0, 1, -4}};
    // Where the 7.4 sample's vertex array (a 'd' array header, then its bytes) starts.
    auto vertexArray = [](const std::vector<unsigned char>& b) {
        const std::string name = "Vertices";
        const auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
        EXPECT_NE(at, b.end());
        return static_cast<std::size_t>(at - b.begin()) + name.size();
    };
    auto put32 = [](std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto get32 = [](const std::vector<unsigned char>& b, std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    struct Case {
        const char* name;
        MeshArrays mesh;
        std::function<void(std::vector<unsigned char>&)> damage;
        Said said;
    };
    const Case cases[] = {
        {"polygon past the vertices", pastRaw, [](auto&) {}, unread},
        {"polygon past the vertices, packed", pastPacked, [](auto&) {}, unread},
        // The zlib stream starts 13 bytes into the array: type, count, encoding, length.
        {"zlib stream of an unknown method", packed, [&](auto& b) { b[vertexArray(b) + 13] = 0x7f; },
         deflate},
        {"zlib stream whose checksum is wrong", packed,
         [&](auto& b) {
             const std::size_t at = vertexArray(b);
             b[at + 13 + get32(b, at + 9) - 1] ^= 0xff;
         },
         deflate},
        {"packed array declaring 1,073,741,824 doubles", packed,
         [&](auto& b) { put32(b, vertexArray(b) + 1, 1u << 30); }, memory},
        {"raw array declaring 1,073,741,824 doubles", raw, [&](auto& b) { put32(b, vertexArray(b) + 1, 1u << 30); },
         memory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = sampleBinary(7400, c.mesh);
        c.damage(bytes);
        std::string error;
        EXPECT_EQ(importBytes(bytes, &error), nullptr);
        if (c.said == memory) {
            EXPECT_EQ(error.rfind("Reading " + lastImported + " would take more than the ", 0), 0u) << error;
            const bool ofTheBudget = error.find("the 300 MB a level file may take") != std::string::npos ||
                                     error.find("left of the 300 MB") != std::string::npos;
            EXPECT_TRUE(ofTheBudget) << error;
        } else {
            EXPECT_EQ(error, c.said(lastImported));
        }
    }
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The hand-built scene with its second key at 120 ticks, as ufbx reads an
// "x" (character code 120) written for that key's time: the mesh as written,
// x rising from 0 at -5 ticks to 2 at 120 ticks, then to 4 at 1 s.
void expectTheSecondKeyAtTheCodeOfX(KFbxScene* s)
{
    KFbxNode* cube = findNode(s->GetRootNode(), "Cube");
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->GetMesh(), nullptr);
    EXPECT_EQ(cube->GetMesh()->GetPolygonCount(), 1);
    ASSERT_EQ(s->GetSrcObjectCount(KFbxAnimStack::ClassId), 1);
    s->GetEvaluator()->SetContext(KFbxCast<KFbxAnimStack>(s->GetSrcObject(KFbxAnimStack::ClassId, 0)));
    for (const auto& [ticks, x] : {std::pair<long long, double>{0, 2.0 * 5 / 125}, {120, 2.0}, {kSecond, 4.0}}) {
        SCOPED_TRACE("at " + std::to_string(ticks) + " ticks");
        const KFbxXMatrix m = s->GetEvaluator()->GetNodeGlobalTransform(cube, KTime(ticks));
        EXPECT_NEAR(m.Get(3, 0), x, 1e-6);
        EXPECT_NEAR(m.Get(3, 1), -2.0, 1e-6);
    }
}

TEST(DamagedFiles, AsciiThatIsNoDocument)
{
    const std::string& s = kAsciiScene;
    using O = Outcome;
    const struct {
        const char* name;
        std::string text;
        Outcome outcome;
        std::function<void(KFbxScene*)> asRead = {};  // what reading gives, for RefusedOrRead
    } cases[] = {
        {"not records", "this is not a scene file\n", O::Refused},
        {"unclosed string", replaced(s, "\"Model::Cube\"", "\"Model::Cube"), O::Refused},
        {"unclosed record", s.substr(0, s.find("\t\tProperties70")), O::Refused},
        {"brace never opened", replaced(s, "Objects:", "}\nObjects:"), O::Refused},
        // ufbx reads a word among the numbers as a number of its own (the
        // character's code) instead of refusing it, which only a second
        // reader of the file could tell: refused, or that key moved.
        {"array of words", replaced(s, "a: -5,0,46186158000", "a: -5,x,46186158000"), O::RefusedOrRead,
         expectTheSecondKeyAtTheCodeOfX},
        {"array never closed", replaced(s, "a: -5,0,46186158000\n\t\t}\n", "a: -5,0,46186158000\n"), O::Refused},
        // The values are all there; the count is only a claim.
        {"array declaring 4,000,000,000 values", replaced(s, "KeyTime: *3", "KeyTime: *4000000000"), O::RefusedOrWhole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        expectOutcome(importText(c.text, &error), error, c.outcome, c.asRead);
    }
}

TEST(DamagedFiles, RecordsNestedAHundredDeep)
{
    std::string deep = "; FBX 7.4.0 project file\n";
    for (int i = 0; i < 100; ++i) deep += "A: {\n";
    for (int i = 0; i < 100; ++i) deep += "}\n";
    std::string error;
    EXPECT_EQ(importText(deep, &error), nullptr);
    EXPECT_NE(error.find(lastImported), std::string::npos) << error;

    Bytes f;
    f.header(7400);
    std::vector<std::size_t> open;
    for (int i = 0; i < 100; ++i) {
        open.push_back(f.begin("A"));
        f.values(open.back(), 0);
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) f.end(*it, true);
    f.nullRecord();
    error.clear();
    EXPECT_EQ(importBytes(f.b, &error), nullptr);
    EXPECT_NE(error.find(lastImported), std::string::npos) << error;
}

}  // namespace
