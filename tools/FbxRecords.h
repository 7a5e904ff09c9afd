// An FBX document as a tree of records, written in either form of the
// format: the 7.4 ASCII text, or binary (7.4 with 32-bit record headers, 7.5
// and later with 64-bit ones; arrays raw or zlib-packed).
//
// The fixture writers build one tree from a scene and write it either way,
// so both forms carry the same records with the same value types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fbxw {

// One value of a record, typed by its binary type code: C bool (a character
// such as 'T'), Y int16, I int32, L int64, F float, D double, S string, R raw
// bytes; arrays f float, d double, l int64, i int32, b bool, c byte.
// Made by the functions below; a -0 they are given is kept as 0, as the
// ASCII form writes it, so both forms hold the same numbers.
struct Value {
    char type = 'S';
    std::int64_t integer = 0;            // C Y I L
    double real = 0.0;                   // F D
    std::string text;                    // S text; R bytes
    // An object's name, "Class::Name"; the binary form stores "Name\0\1Class".
    bool objectName = false;
    std::vector<float> floats;           // f
    std::vector<double> doubles;         // d
    std::vector<std::int64_t> integers;  // l i b c

    static Value character(char c);
    static Value int16(std::int64_t v);
    static Value int32(std::int64_t v);
    static Value int64(std::int64_t v);
    static Value float32(double v);
    static Value float64(double v);
    static Value string(const std::string& s);
    static Value name(const std::string& objectClass, const std::string& name);
    static Value raw(const std::vector<unsigned char>& bytes);
    static Value floatArray(std::vector<float> v);
    // Floats given as their 32-bit patterns, kept bit for bit (key attribute
    // data, partly packed integers).
    static Value wordArray(const std::vector<std::uint32_t>& words);
    static Value doubleArray(std::vector<double> v);
    static Value int32Array(std::vector<std::int64_t> v);
    static Value int64Array(std::vector<std::int64_t> v);
    static Value boolArray(std::vector<std::int64_t> v);
    static Value byteArray(const std::vector<unsigned char>& v);

    bool isArray() const;
};

struct Record {
    std::string name;
    std::vector<Value> values;
    std::vector<Record> children;
    // Has a nested list even when it holds no children (braces in ASCII, a
    // closing null record in binary).
    bool scoped = false;

    // Appends a child (making this record scoped) and returns it; the
    // reference lasts until the next child is added.
    Record& add(const std::string& childName, std::vector<Value> childValues = {});
};

struct BinaryOptions {
    int version = 7400;           // 7500 and later: 64-bit record headers
    bool compressArrays = false;  // zlib-pack every array
};

// The document as FBX 7.4 ASCII text.
std::string asciiText(const std::vector<Record>& document);

// The document's bytes in binary form.
std::vector<unsigned char> binaryBytes(const std::vector<Record>& document, const BinaryOptions& options);

}  // namespace fbxw
