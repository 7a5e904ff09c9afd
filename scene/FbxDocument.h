// Reader of the FBX document itself: the tree of named records with their
// values, in the ASCII and the binary form of the format (7.x).
//
// The scene kit reads the objects' properties, the connections, the takes and
// the document settings from here; geometry comes from Assimp. Big arrays are
// only counted unless their record's name is asked for, so a level file with
// large meshes costs little to read twice.
//
// The input is outside data: every length, count and offset is checked
// against the bytes that are there, nesting is bounded, and the decoded
// arrays and the record count have budgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fbxdoc {

struct ArrayData {
    // Integral elements ('i', 'l', 'b' in binary; whole numbers in ASCII)...
    std::vector<long long> integers;
    // ...or real ones ('f', 'd'; ASCII numbers with a point or exponent).
    // An ASCII array with both kinds keeps them all as reals.
    std::vector<double> reals;
};

// A real from the file as an integer: truncated, saturating at the ends of
// the range, 0 for NaN.
long long saturatedInteger(double real);

struct Value {
    enum class Kind : std::uint8_t { Integer, Real, String, Raw, Array };

    Kind kind = Kind::String;
    long long integer = 0;  // Integer (also bool and short)
    double real = 0.0;      // Real
    std::string text;       // String; Raw bytes; an ASCII bare word such as T
    long long count = 0;    // Array: element count
    // Array elements, when the record's name was asked for; null otherwise.
    std::shared_ptr<const ArrayData> array;

    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real; }
    double asReal() const;
    long long asInteger() const;
    // Array elements as reals / integers (empty when not decoded).
    std::vector<double> reals() const;
    std::vector<long long> integers() const;
};

struct Record {
    std::string name;
    std::vector<Value> values;
    std::vector<Record> children;
    bool scoped = false;  // has a nested list, even an empty one

    // The first child of that name, or null.
    const Record* child(const std::string& childName) const;
};

struct Document {
    bool binary = false;
    int version = 0;  // binary: from the header; ASCII: FBXHeaderExtension's FBXVersion, or 0
    std::vector<Record> records;

    const Record* find(const std::string& name) const;
};

struct ReadOptions {
    // Records whose array values are decoded; others are only counted.
    std::set<std::string> decodeArrays;
    bool decodeAllArrays = false;
    std::size_t maxDepth = 64;
    std::size_t maxRecords = 2000000;
    std::size_t maxValues = 8000000;
    std::size_t maxDecodedBytes = 256u << 20;
};

// False, with the reason in error, when the bytes are no FBX document or break
// one of the limits.
bool readDocument(const unsigned char* data, std::size_t size, const ReadOptions& options,
                  Document& out, std::string& error);

// True when the bytes start like the binary form.
bool looksBinary(const unsigned char* data, std::size_t size);

// An object's name without its class: "Model::Cube" (ASCII) and
// "Cube\0\1Model" (binary) are both "Cube".
std::string objectName(const std::string& stored);

}  // namespace fbxdoc
