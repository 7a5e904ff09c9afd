// The reader of the FBX document: records and values in the ASCII form, in
// the binary form (built here byte by byte), and damaged input refused with a
// reason rather than read outside the bytes.
#include "scene/FbxDocument.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using fbxdoc::Document;
using fbxdoc::Record;
using fbxdoc::Value;

bool read(const std::string& text, Document& doc, std::string& error, fbxdoc::ReadOptions options = {})
{
    // The text is passed as raw bytes, so the reader gets the same entry point as for binary
    // input. Embedded NULs survive because the length comes from size(), not from a terminator.
    return fbxdoc::readDocument(reinterpret_cast<const unsigned char*>(text.data()), text.size(), options, doc,
                                error);
}

bool read(const std::vector<unsigned char>& bytes, Document& doc, std::string& error,
          fbxdoc::ReadOptions options = {})
{
    return fbxdoc::readDocument(bytes.data(), bytes.size(), options, doc, error);
}

// ---- binary form, by hand ----

struct Bytes {
    std::vector<unsigned char> b;
    // Set by header(). It switches record-header words between 4 and 8 bytes. Value fields (string
    // lengths, array counts) stay 4 bytes either way.
    bool wide = false;

    void raw(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
    }
    void u8(unsigned v) { b.push_back(static_cast<unsigned char>(v)); }
    void u32(std::uint32_t v) { raw(&v, 4); }
    void u64(std::uint64_t v) { raw(&v, 8); }
    // Only record-header fields go through word(), which is why the 7400 and 7500 samples differ
    // only there.
    void word(std::uint64_t v) { wide ? u64(v) : u32(static_cast<std::uint32_t>(v)); }
    // Overwrites a placeholder already written by word(). The value is truncated to 32 bits when
    // not wide.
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
        // sizeof counts the terminating NUL, so 21 bytes are written here. Adding 0x1a, 0x00 and
        // the 4-byte version gives 27, the first record's offset used in the damage test.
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
        // The header is three zero placeholders (end offset, value count, value byte length), then
        // a one-byte name length, then the name. For 7.4 that is 13 bytes before the name. Names
        // over 255 bytes would be cut by the cast.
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
        // Finds where values begin by re-reading the stored name-length byte. For example,
        // "KeyTime" at offset at in 7.4 gives at + 12 + 1 + 7. Everything appended since then is
        // counted as value bytes, so this must run after the last value and before any child.
        const std::size_t start = at + 3 * wordSize() + 1 + b[at + 3 * wordSize()];
        set(at + wordSize(), count);
        set(at + 2 * wordSize(), b.size() - start);
    }
    // The end offset is absolute: the file size at the moment of the call. Inner records must
    // therefore be ended before their parents.
    void end(std::size_t at, bool nested)
    {
        // A record with children gets a zeroed header as a terminator before its end offset is
        // taken, so the terminator lies inside the record.
        if (nested) nullRecord();
        set(at, b.size());
    }
    // 13 zero bytes in 7.4 and 25 in 7.5. These are the same sizes as an empty record header with
    // an empty name.
    void nullRecord() { b.insert(b.end(), 3 * wordSize() + 1, 0); }
    void str(char type, const std::string& s)
    {
        u8(static_cast<unsigned char>(type));
        // String and raw lengths are always 4 bytes, even when wide is set.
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
            // compress() shrinks size to the actual compressed length. That length, not the bound,
            // is written and appended.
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
};

// Objects { Model: 7, "Cube\0\1Model", "Mesh" { Properties70 { P: ... } KeyTime [packed] } }
// then Tiny: with one of each small type.
std::vector<unsigned char> sampleBinary(std::uint32_t version)
{
    Bytes f;
    f.header(version);
    const std::size_t objects = f.begin("Objects");
    f.values(objects, 0);
    const std::size_t model = f.begin("Model");
    f.i64(7);
    f.str('S', std::string("Cube\0\1Model", 11));
    f.str('S', "Mesh");
    f.values(model, 3);
    const std::size_t props = f.begin("Properties70");
    f.values(props, 0);
    const std::size_t p = f.begin("P");
    f.str('S', "Lcl Translation");
    f.str('S', "Lcl Translation");
    f.str('S', "");
    f.str('S', "A");
    f.f64(1.5);
    f.f64(-2.0);
    f.f64(1e10);
    f.values(p, 7);
    f.end(p, false);
    f.end(props, true);
    const std::size_t keys = f.begin("KeyTime");
    // 46186158000 does not fit in 32 bits, so reading back exactly shows the 64-bit path is used.
    f.array<long long>('l', {0, 46186158000LL, -5}, true);
    f.values(keys, 1);
    f.end(keys, false);
    const std::size_t counted = f.begin("Vertices");
    f.array<double>('d', {1, 2, 3, 4}, false);
    f.values(counted, 1);
    f.end(counted, false);
    // Model and Objects both have children, so each gets a closing null record, ended innermost
    // first.
    f.end(model, true);
    f.end(objects, true);
    const std::size_t tiny = f.begin("Tiny");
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
    // The embedded NUL checks that raw values keep their full stated length.
    f.str('R', std::string("\x89PNG\0", 5));
    f.array<std::int32_t>('i', {5, -6}, false);
    f.values(tiny, 6);
    f.end(tiny, false);
    f.nullRecord();
    return f.b;
}

TEST(FbxDocumentAscii, RecordsValuesAndArrays)
{
    const std::string text =
        "; a comment line\n"
        "Objects:  {\n"
        "\tModel: 7, \"Model::Cube\", \"Mesh\" {\n"
        "\t\tShading: T ; trailing comment\n"
        "\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1.5,-2,1e10\n"
        "\t\tKeyTime: *3 {\n\t\t\ta: 0,46186158000,\n\t\t\t-5\n\t\t}\n"
        "\t\tVertices: *4 {\n\t\t\ta: 1,2,3.5,4\n\t\t}\n"
        "\t\tContent: , \"aGVsbG8=\"\n"
        "\t\tEmpty:  {\n\t\t}\n"
        "\t}\n"
        "}\n";
    fbxdoc::ReadOptions options;
    // Only KeyTime is decoded. Vertices is left undecoded to show that its count is still known
    // while its array stays null.
    options.decodeArrays = {"KeyTime"};
    Document doc;
    std::string error;
    ASSERT_TRUE(read(text, doc, error, options)) << error;
    EXPECT_FALSE(doc.binary);
    ASSERT_EQ(doc.records.size(), 1u);
    const Record& model = doc.records[0].children.at(0);
    EXPECT_EQ(model.name, "Model");
    ASSERT_EQ(model.values.size(), 3u);
    EXPECT_EQ(model.values[0].kind, Value::Kind::Integer);
    EXPECT_EQ(model.values[0].integer, 7);
    EXPECT_EQ(fbxdoc::objectName(model.values[1].text), "Cube");
    EXPECT_EQ(model.child("Shading")->values.at(0).text, "T");

    const Record* p = model.child("P");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->values.size(), 7u);
    EXPECT_EQ(p->values[3].text, "A");
    EXPECT_EQ(p->values[4].kind, Value::Kind::Real);
    EXPECT_DOUBLE_EQ(p->values[4].real, 1.5);
    EXPECT_EQ(p->values[5].kind, Value::Kind::Integer);
    // "-2" is read as an integer, yet asReal() converts it, so a P record can mix integer and real
    // literals.
    EXPECT_EQ(p->values[5].asReal(), -2.0);
    EXPECT_DOUBLE_EQ(p->values[6].asReal(), 1e10);

    // Asked-for arrays are decoded, exactly; the others only counted.
    const Value& times = model.child("KeyTime")->values.at(0);
    EXPECT_EQ(times.kind, Value::Kind::Array);
    EXPECT_EQ(times.count, 3);
    EXPECT_EQ(times.integers(), (std::vector<long long>{0, 46186158000LL, -5}));
    const Value& vertices = model.child("Vertices")->values.at(0);
    EXPECT_EQ(vertices.count, 4);
    EXPECT_EQ(vertices.array, nullptr);

    // "Content: , ..." starts with an empty place.
    const Record* content = model.child("Content");
    ASSERT_EQ(content->values.size(), 2u);
    EXPECT_EQ(content->values[0].text, "");
    EXPECT_EQ(content->values[1].text, "aGVsbG8=");
    EXPECT_TRUE(model.child("Empty")->scoped);
    EXPECT_TRUE(model.child("Empty")->children.empty());
}

class FbxDocumentBinary : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(FbxDocumentBinary, HandBuiltFileReadsBack)
{
    fbxdoc::ReadOptions options;
    options.decodeArrays = {"KeyTime", "Tiny"};
    Document doc;
    std::string error;
    // Tiny is listed so that its int array is decoded too. Vertices is again not listed.
    ASSERT_TRUE(read(sampleBinary(GetParam()), doc, error, options)) << error;
    EXPECT_TRUE(doc.binary);
    EXPECT_EQ(doc.version, static_cast<int>(GetParam()));
    ASSERT_EQ(doc.records.size(), 2u);
    const Record& model = doc.records[0].children.at(0);
    EXPECT_EQ(model.values.at(0).integer, 7);
    EXPECT_EQ(fbxdoc::objectName(model.values.at(1).text), "Cube");
    EXPECT_EQ(model.values.at(2).text, "Mesh");
    const Record& p = model.child("Properties70")->children.at(0);
    ASSERT_EQ(p.values.size(), 7u);
    EXPECT_EQ(p.values[0].text, "Lcl Translation");
    EXPECT_EQ(p.values[4].real, 1.5);
    EXPECT_EQ(p.values[6].real, 1e10);
    EXPECT_EQ(model.child("KeyTime")->values.at(0).integers(), (std::vector<long long>{0, 46186158000LL, -5}));
    EXPECT_EQ(model.child("Vertices")->values.at(0).count, 4);
    EXPECT_EQ(model.child("Vertices")->values.at(0).array, nullptr);

    const Record& tiny = doc.records[1];
    ASSERT_EQ(tiny.values.size(), 6u);
    EXPECT_EQ(tiny.values[0].integer, -3);
    EXPECT_EQ(tiny.values[1].integer, 1);
    EXPECT_EQ(tiny.values[2].integer, -70000);
    EXPECT_EQ(tiny.values[3].real, 0.25);
    EXPECT_EQ(tiny.values[4].kind, Value::Kind::Raw);
    EXPECT_EQ(tiny.values[4].text, std::string("\x89PNG\0", 5));
    EXPECT_EQ(tiny.values[5].integers(), (std::vector<long long>{5, -6}));
}

// 7400 exercises 4-byte record words and 7500 exercises 8-byte ones, over the same content.
INSTANTIATE_TEST_SUITE_P(Versions, FbxDocumentBinary, ::testing::Values(7400u, 7500u));

// Each case damages the 7.4 sample at one place; the read must fail with a
// reason and touch nothing outside the bytes (the sanitizer build checks).
TEST(FbxDocumentDamage, EveryBadLengthOrOffsetIsRefused)
{
    const std::vector<unsigned char> good = sampleBinary(7400);
    auto find = [&](const std::string& what) {
        // A missing pattern is reported but still yields good.size(), so the cases below would
        // damage the wrong place rather than crash the test.
        auto at = std::search(good.begin(), good.end(), what.begin(), what.end());
        EXPECT_NE(at, good.end()) << what;
        return static_cast<std::size_t>(at - good.begin());
    };
    const std::size_t objects = 27;  // first record header
    // 13 is the 7.4 header size before the name: three 4-byte words and the length byte.
    const std::size_t keyTime = find("KeyTime") - 13;
    // Skipping the header and the 7-byte name reaches the type byte of KeyTime's only value. From
    // there, +1 is the count, +5 the encoding, +9 the stored length and +13 the zlib data.
    const std::size_t keyArray = keyTime + 13 + 7;  // its 'l' array
    const std::size_t verticesHeader = find("Vertices") - 13;
    const std::size_t vertexArray = verticesHeader + 13 + 8;
    // A string's 4-byte length sits right before its bytes.
    const std::size_t nameLength = find(std::string("Cube\0\1Model", 11)) - 4;
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    auto put32 = [](std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
    const Case cases[] = {
        {"cut inside the header", [](auto& b) { b.resize(24); }},
        {"cut inside a record header", [&](auto& b) { b.resize(objects + 6); }},
        {"cut inside a nested record", [&](auto& b) { b.resize(keyTime + 20); }},
        {"end offset past the file", [&](auto& b) { put32(b, objects, 0x7fffffff); }},
        {"end offset inside the name", [&](auto& b) { put32(b, objects, objects + 14); }},
        {"value bytes past the record", [&](auto& b) { put32(b, keyTime + 8, 4000); }},
        {"more values than bytes", [&](auto& b) { put32(b, keyTime + 4, 500); }},
        {"fewer values than bytes", [&](auto& b) { put32(b, verticesHeader + 4, 0); }},
        {"unknown value type", [&](auto& b) { b[keyArray] = 'Q'; }},
        {"array count past its bytes", [&](auto& b) { put32(b, vertexArray + 1, 1000000); }},
        {"array of a huge count", [&](auto& b) { put32(b, vertexArray + 1, 0xffffffffu); }},
        {"unknown array encoding", [&](auto& b) { put32(b, keyArray + 5, 7); }},
        {"packed array damaged", [&](auto& b) { b[keyArray + 13 + 3] ^= 0xff; }},
        {"packed array of another length", [&](auto& b) { put32(b, keyArray + 1, 4); }},
        {"string length past the record", [&](auto& b) { put32(b, nameLength, 9999); }},
    };
    fbxdoc::ReadOptions options;
    options.decodeArrays = {"KeyTime"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so the damage never accumulates across cases.
        std::vector<unsigned char> bytes = good;
        c.damage(bytes);
        Document doc;
        std::string error;
        EXPECT_FALSE(read(bytes, doc, error, options));
        EXPECT_FALSE(error.empty());
    }
}

TEST(FbxDocumentDamage, AsciiThatIsNoDocumentIsRefused)
{
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not records", "this is not a scene file\n"},
        {"unclosed string", "Name: \"abc\n"},
        {"unclosed record", "Objects:  {\n\tModel: 1 {\n"},
        {"brace never opened", "}\n"},
        {"array of words", "KeyTime: *2 {\n\ta: 1,x\n}\n"},
        {"array never closed", "KeyTime: *2 {\n\ta: 1,2\n"},
    };
    fbxdoc::ReadOptions options;
    options.decodeArrays = {"KeyTime"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        std::string error;
        EXPECT_FALSE(read(c.text, doc, error, options));
        EXPECT_FALSE(error.empty());
    }
}

TEST(FbxDocumentDamage, NestingAndCountsHaveLimits)
{
    std::string deep;
    // 100 open scopes lie beyond the reader's depth limit. The error text must name nesting rather
    // than some later failure.
    for (int i = 0; i < 100; ++i) deep += "A: {\n";
    for (int i = 0; i < 100; ++i) deep += "}\n";
    Document doc;
    std::string error;
    EXPECT_FALSE(read(deep, doc, error));
    EXPECT_NE(error.find("nested"), std::string::npos) << error;

    Bytes f;
    f.header(7400);
    std::vector<std::size_t> open;
    for (int i = 0; i < 100; ++i) {
        open.push_back(f.begin("A"));
        f.values(open.back(), 0);
    }
    // Ending in reverse order sets each inner end offset before its parent's, as Bytes::end
    // requires.
    for (auto it = open.rbegin(); it != open.rend(); ++it) f.end(*it, true);
    EXPECT_FALSE(read(f.b, doc, error));
    EXPECT_NE(error.find("nested"), std::string::npos) << error;

    fbxdoc::ReadOptions small;
    small.maxRecords = 10;
    std::string many;
    // Eleven top-level records against a limit of ten: one over is enough to fail.
    for (int i = 0; i < 11; ++i) many += "R: 1\n";
    EXPECT_FALSE(read(many, doc, error, small));
    small.maxRecords = 100;
    small.maxDecodedBytes = 16;
    small.decodeArrays = {"KeyTime"};
    // The decoded-byte budget counts decoded array data. Three integers exceed 16 bytes here,
    // while the two-element read below fits.
    EXPECT_FALSE(read(std::string("KeyTime: *3 {\n\ta: 1,2,3\n}\n"), doc, error, small));
    EXPECT_TRUE(read(std::string("KeyTime: *2 {\n\ta: 1,2\n}\n"), doc, error, small)) << error;
}

TEST(FbxDocumentNames, ClassPrefixOrSuffixIsDropped)
{
    EXPECT_EQ(fbxdoc::objectName("Model::Cube"), "Cube");
    // Only the first "Class::" prefix is removed, so deeper qualifiers stay in the name.
    EXPECT_EQ(fbxdoc::objectName("Model::ns::Cube"), "ns::Cube");
    EXPECT_EQ(fbxdoc::objectName(std::string("Cube\0\1Model", 11)), "Cube");
    EXPECT_EQ(fbxdoc::objectName("Plain"), "Plain");
}

}  // namespace
