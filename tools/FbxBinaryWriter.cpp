#include "tools/FbxBinaryWriter.h"

#include "scene/FbxSceneBuilder.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace fbxw {

namespace {

using fbxdoc::Record;
using fbxdoc::Value;

class Encoder {
public:
    explicit Encoder(const BinaryOptions& options) : options_(options), wide_(options.version >= 7500) {}

    std::vector<unsigned char> encode(const fbxdoc::Document& document)
    {
        const char magic[] = "Kaydara FBX Binary  ";
        out_.assign(magic, magic + sizeof magic);  // with its '\0'
        out_.push_back(0x1a);
        out_.push_back(0x00);
        put32(static_cast<std::uint32_t>(options_.version));
        for (const Record& r : document.records) record(r, "");
        nullRecord();
        return out_;
    }

private:
    void put32(std::uint32_t v) { putRaw(&v, 4); }
    void put64(std::uint64_t v) { putRaw(&v, 8); }
    void putRaw(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void patch(std::size_t at, std::uint64_t v)
    {
        if (wide_) std::memcpy(&out_[at], &v, 8);
        else {
            const std::uint32_t narrow = static_cast<std::uint32_t>(v);
            std::memcpy(&out_[at], &narrow, 4);
        }
    }
    std::size_t headerWord() const { return wide_ ? 8 : 4; }

    void nullRecord() { out_.insert(out_.end(), wide_ ? 25 : 13, 0); }

    void record(const Record& r, const std::string& parent)
    {
        const std::size_t start = out_.size();
        out_.insert(out_.end(), 3 * headerWord(), 0);
        out_.push_back(static_cast<unsigned char>(r.name.size()));
        putRaw(r.name.data(), r.name.size());
        const std::size_t propertiesStart = out_.size();
        const std::uint64_t count = values(r, parent);
        const std::size_t propertiesEnd = out_.size();
        if (r.scoped || !r.children.empty()) {
            for (const Record& c : r.children) record(c, r.name);
            nullRecord();
        }
        patch(start, out_.size());
        patch(start + headerWord(), count);
        patch(start + 2 * headerWord(), propertiesEnd - propertiesStart);
    }

    // Writes the record's values; returns how many.
    std::uint64_t values(const Record& r, const std::string& parent)
    {
        if (r.name == "Content") {
            // Embedded media: one raw block (base64 in the ASCII form).
            std::string text;
            for (const Value& v : r.values)
                if (v.kind == Value::Kind::String) text += v.text;
            const std::vector<unsigned char> bytes = fbxscene::decodeBase64(text);
            out_.push_back('R');
            put32(static_cast<std::uint32_t>(bytes.size()));
            putRaw(bytes.data(), bytes.size());
            return 1;
        }
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < r.values.size(); ++i) {
            const Value& v = r.values[i];
            ++count;
            switch (v.kind) {
            case Value::Kind::Array: array(r.name, v); break;
            case Value::Kind::String:
            case Value::Kind::Raw: text(r, parent, i, v); break;
            default: number(r, parent, i, v); break;
            }
        }
        return count;
    }

    void text(const Record& r, const std::string& parent, std::size_t index, const Value& v)
    {
        std::string s = v.text;
        if (v.kind == Value::Kind::String && r.name != "P" && s.size() == 1 &&
            (s == "T" || s == "Y" || s == "N" || s == "F")) {
            out_.push_back('C');
            out_.push_back(static_cast<unsigned char>(s[0]));
            return;
        }
        // Object names are stored as "Name\0\1Class".
        if (parent == "Objects" && index == 1) {
            const std::size_t split = s.find("::");
            if (split != std::string::npos) s = s.substr(split + 2) + std::string("\0\1", 2) + s.substr(0, split);
        }
        out_.push_back(v.kind == Value::Kind::Raw ? 'R' : 'S');
        put32(static_cast<std::uint32_t>(s.size()));
        putRaw(s.data(), s.size());
    }

    static bool isLongRecord(const Record& r, const std::string& parent, std::size_t index)
    {
        if (parent == "Objects" && index == 0) return true;  // object ids
        if (r.name == "C" && (index == 1 || index == 2)) return true;
        static const std::set<std::string> kLong = {"LocalTime", "ReferenceTime", "RootNode"};
        return kLong.count(r.name) > 0;
    }

    void number(const Record& r, const std::string& parent, std::size_t index, const Value& v)
    {
        char type;
        if (r.name == "P") {
            const std::string& kind = r.values.size() > 1 ? r.values[1].text : std::string();
            static const std::set<std::string> kInts = {"int",  "Int",  "enum",    "Enum",
                                                        "bool", "Bool", "Integer", "Visibility Inheritance"};
            if (kind == "KTime" || kind == "ULongLong") type = 'L';
            else if (kInts.count(kind)) type = 'I';
            else type = 'D';
        } else if (isLongRecord(r, parent, index)) {
            type = 'L';
        } else if (v.kind == Value::Kind::Real || r.name == "Default" || r.name == "ModelUVTranslation" ||
                   r.name == "ModelUVScaling") {
            type = 'D';
        } else {
            type = v.integer >= INT32_MIN && v.integer <= INT32_MAX ? 'I' : 'L';
        }
        out_.push_back(static_cast<unsigned char>(type));
        if (type == 'L') {
            const std::int64_t x = v.asInteger();
            putRaw(&x, 8);
        } else if (type == 'I') {
            const std::int32_t x = static_cast<std::int32_t>(v.asInteger());
            putRaw(&x, 4);
        } else {
            const double x = v.asReal();
            putRaw(&x, 8);
        }
    }

    void array(const std::string& name, const Value& v)
    {
        // Element types as exporters write them; other arrays hold doubles.
        static const std::set<std::string> kFloats = {"KeyValueFloat", "KeyAttrDataFloat"};
        static const std::set<std::string> kLongs = {"KeyTime"};
        static const std::set<std::string> kInts = {
            "PolygonVertexIndex", "Edges",         "UVIndex",        "NormalsIndex", "Materials",
            "ColorIndex",         "TangentsIndex", "BinormalsIndex", "Smoothing",    "KeyAttrFlags",
            "KeyAttrRefCount"};
        const char type = kFloats.count(name) ? 'f' : kLongs.count(name) ? 'l' : kInts.count(name) ? 'i' : 'd';
        std::vector<unsigned char> raw;
        const std::vector<double> reals = v.reals();
        const std::vector<long long> integers = v.integers();
        const std::size_t count = static_cast<std::size_t>(v.count);
        for (std::size_t k = 0; k < count; ++k) {
            const double r = k < reals.size() ? reals[k] : 0.0;
            const long long n = k < integers.size() ? integers[k] : 0;
            if (type == 'f') {
                float f = static_cast<float>(r);
                // Packed key weights and velocities are bits, not numbers.
                if (name == "KeyAttrDataFloat" && k % 4 >= 2) {
                    const std::uint32_t bits = static_cast<std::uint32_t>(n);
                    std::memcpy(&f, &bits, 4);
                }
                raw.insert(raw.end(), reinterpret_cast<unsigned char*>(&f), reinterpret_cast<unsigned char*>(&f) + 4);
            } else if (type == 'd') {
                raw.insert(raw.end(), reinterpret_cast<const unsigned char*>(&r),
                           reinterpret_cast<const unsigned char*>(&r) + 8);
            } else if (type == 'l') {
                const std::int64_t x = n;
                raw.insert(raw.end(), reinterpret_cast<const unsigned char*>(&x),
                           reinterpret_cast<const unsigned char*>(&x) + 8);
            } else {
                const std::int32_t x = static_cast<std::int32_t>(n);
                raw.insert(raw.end(), reinterpret_cast<const unsigned char*>(&x),
                           reinterpret_cast<const unsigned char*>(&x) + 4);
            }
        }
        out_.push_back(static_cast<unsigned char>(type));
        put32(static_cast<std::uint32_t>(count));
        if (options_.compressArrays) {
            uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
            std::vector<unsigned char> packed(packedSize);
            compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
            put32(1);
            put32(static_cast<std::uint32_t>(packedSize));
            putRaw(packed.data(), packedSize);
        } else {
            put32(0);
            put32(static_cast<std::uint32_t>(raw.size()));
            putRaw(raw.data(), raw.size());
        }
    }

    BinaryOptions options_;
    bool wide_;
    std::vector<unsigned char> out_;
};

}  // namespace

std::vector<unsigned char> encodeFbxBinary(const fbxdoc::Document& document, const BinaryOptions& options)
{
    return Encoder(options).encode(document);
}

bool convertToBinary(const std::string& asciiPath, const std::string& binaryPath, const BinaryOptions& options,
                     std::string* error)
{
    std::ifstream in(asciiPath, std::ios::binary);
    const std::vector<unsigned char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fbxdoc::ReadOptions read;
    read.decodeAllArrays = true;
    fbxdoc::Document document;
    std::string why;
    if (!in.good() && !in.eof()) {
        if (error) *error = "cannot read " + asciiPath;
        return false;
    }
    if (!fbxdoc::readDocument(text.data(), text.size(), read, document, why)) {
        if (error) *error = asciiPath + ": " + why;
        return false;
    }
    const std::vector<unsigned char> bytes = encodeFbxBinary(document, options);
    std::ofstream out(binaryPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + binaryPath;
        return false;
    }
    return true;
}

}  // namespace fbxw
