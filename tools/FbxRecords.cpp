/*
 * Builds typed values and record trees, then writes them in one of two forms. asciiText walks the
 * tree into indented text, with arrays in a counted block. binaryBytes runs an Encoder that writes
 * the magic header and each record with placeholder header words, patched once its values and
 * children are written, then a closing null record. The value factories fold -0 to 0, so both
 * forms carry the same numbers. Object names are built as Class::Name, and only the binary encoder
 * reorders them.
 */
#include "tools/FbxRecords.h"

#include <zlib.h>

#include <charconv>
#include <cstring>

namespace fbxw {

namespace {

// The ASCII form writes -0 as 0; numbers are kept that way in both forms.
double noNegativeZero(double x)
{
    // -0.0 compares equal to 0.0, so both zeros take the first branch and come back as positive
    // zero; NaN compares unequal and passes through unchanged.
    return x == 0.0 ? 0.0 : x;
}

}  // namespace

Value Value::character(char c)
{
    Value v;
    v.type = 'C';
    // Stored through unsigned char so a character above 127 becomes 128..255 rather than a
    // negative integer; the binary encoder writes back its low byte.
    v.integer = static_cast<unsigned char>(c);
    return v;
}

Value Value::int16(std::int64_t x)
{
    Value v;
    v.type = 'Y';
    // The full 64-bit value is kept; it is cast to 16 bits only when the binary encoder writes it,
    // while the ASCII form prints the value as stored.
    v.integer = x;
    return v;
}

Value Value::int32(std::int64_t x)
{
    Value v;
    v.type = 'I';
    v.integer = x;
    return v;
}

Value Value::int64(std::int64_t x)
{
    Value v;
    v.type = 'L';
    v.integer = x;
    return v;
}

Value Value::float32(double x)
{
    Value v;
    v.type = 'F';
    // Rounded to float first so the stored double equals what the binary form writes; for example,
    // 0.1 is kept as 0.10000000149011612, which is also what the ASCII form prints.
    v.real = noNegativeZero(static_cast<float>(x));
    return v;
}

Value Value::float64(double x)
{
    Value v;
    v.type = 'D';
    v.real = noNegativeZero(x);
    return v;
}

Value Value::string(const std::string& s)
{
    Value v;
    // The type stays at its default 'S'.
    v.text = s;
    return v;
}

Value Value::name(const std::string& objectClass, const std::string& name)
{
    // The binary encoder later splits this text at its first "::" to reorder it.
    Value v = string(objectClass + "::" + name);
    v.objectName = true;
    return v;
}

Value Value::raw(const std::vector<unsigned char>& bytes)
{
    Value v;
    v.type = 'R';
    // The bytes are kept in text; the ASCII form writes them base64-encoded, and the binary form
    // writes them as a length-prefixed block.
    v.text.assign(bytes.begin(), bytes.end());
    return v;
}

Value Value::floatArray(std::vector<float> x)
{
    Value v;
    v.type = 'f';
    v.floats = std::move(x);
    // Each element passes through a double and back, which is exact for a float, so only the sign
    // of zero changes.
    for (float& f : v.floats) f = static_cast<float>(noNegativeZero(f));
    return v;
}

Value Value::wordArray(const std::vector<std::uint32_t>& words)
{
    Value v;
    v.type = 'f';
    v.floats.resize(words.size());
    // Copied bit for bit rather than converted, so packed integer patterns survive; noNegativeZero
    // is not applied here because it would turn the pattern 0x80000000 into 0.
    if (!words.empty()) std::memcpy(v.floats.data(), words.data(), 4 * words.size());
    return v;
}

Value Value::doubleArray(std::vector<double> x)
{
    Value v;
    v.type = 'd';
    v.doubles = std::move(x);
    for (double& d : v.doubles) d = noNegativeZero(d);
    return v;
}

Value Value::int32Array(std::vector<std::int64_t> x)
{
    Value v;
    v.type = 'i';
    v.integers = std::move(x);
    return v;
}

Value Value::int64Array(std::vector<std::int64_t> x)
{
    Value v;
    v.type = 'l';
    v.integers = std::move(x);
    return v;
}

Value Value::boolArray(std::vector<std::int64_t> x)
{
    Value v;
    v.type = 'b';
    v.integers = std::move(x);
    return v;
}

Value Value::byteArray(const std::vector<unsigned char>& x)
{
    Value v;
    v.type = 'c';
    // Each byte widens to 0..255 in integers; the encoder narrows it back to one byte.
    v.integers.assign(x.begin(), x.end());
    return v;
}

bool Value::isArray() const
{
    // Array type codes are the lowercase ones; 'S' and 'R' are scalars even though they carry
    // variable-length data.
    return type == 'f' || type == 'd' || type == 'l' || type == 'i' || type == 'b' || type == 'c';
}

Record& Record::add(const std::string& childName, std::vector<Value> childValues)
{
    scoped = true;
    // push_back may reallocate children, which is why the returned reference lasts only until the
    // next add on this record.
    children.push_back(Record{childName, std::move(childValues), {}, false});
    return children.back();
}

namespace {

std::size_t arrayCount(const Value& v)
{
    switch (v.type) {
    case 'f': return v.floats.size();
    case 'd': return v.doubles.size();
    // Covers l, i, b and c, which all keep their elements in integers.
    default: return v.integers.size();
    }
}

// --- ASCII ------------------------------------------------------------------

// Shortest text that reads back as the same double.
std::string num(double v)
{
    // to_chars would print -0 as "-0", so zero of either sign is handled first.
    if (v == 0.0) return "0";  // also folds -0
    char buf[64];
    // to_chars without a format gives the shortest text that reads back exactly; for example, 0.5
    // becomes "0.5" and 1e21 becomes "1e+21".
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of three input bytes becomes four characters; a short last group is zero-padded
    // and its missing characters are written as '='. For example, the two bytes 'M','a' give
    // "TWE=".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        const unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        const unsigned v = (b0 << 16) | (b1 << 8) | b2;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::string asciiScalar(const Value& v)
{
    switch (v.type) {
    // A 'C' value prints as its single character, such as T.
    case 'C': return std::string(1, static_cast<char>(v.integer));
    case 'Y':
    case 'I':
    case 'L': return std::to_string(v.integer);
    case 'F':
    case 'D': return num(v.real);
    case 'R': return "\"" + base64(v.text) + "\"";
    // Covers 'S'; its text goes between double quotes as it is.
    default: return "\"" + v.text + "\"";
    }
}

// Strings follow ", ", numbers ","; a raw block is written as ", "..."" even
// when it comes first, as exporters do.
std::string asciiValues(const std::vector<Value>& values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool text = values[i].type == 'S' || values[i].type == 'R';
        // The first value gets no separator unless it is a raw block, so a lone raw block prints
        // as , "..." and ("Name", 7) prints as "Name",7.
        if (i > 0 || values[i].type == 'R') out += text ? ", " : ",";
        out += asciiScalar(values[i]);
    }
    return out;
}

std::string asciiElement(const Record& r, const Value& v, std::size_t k)
{
    switch (v.type) {
    case 'f':
        // Key attribute data is partly packed bits: the ASCII form keeps
        // every element as the 32-bit pattern of its float.
        if (r.name == "KeyAttrDataFloat") {
            // memcpy reinterprets the float's bits as a signed integer, so a pattern with the top
            // bit set prints as a negative number.
            std::int32_t bits;
            std::memcpy(&bits, &v.floats[k], 4);
            return std::to_string(bits);
        }
        return num(v.floats[k]);
    case 'd': return num(v.doubles[k]);
    default: return std::to_string(v.integers[k]);
    }
}

void asciiRecord(std::string& out, const Record& r, int depth)
{
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    // A record whose only value is an array uses the counted form name: *N { a: ... } instead of a
    // plain value list.
    if (r.values.size() == 1 && r.values[0].isArray()) {
        const Value& v = r.values[0];
        const std::size_t count = arrayCount(v);
        out += indent + r.name + ": *" + std::to_string(count) + " {\n" + indent + "\ta: ";
        for (std::size_t k = 0; k < count; ++k) {
            // Sixteen elements per line; for example, with 20 elements a line break follows the
            // 16th, and the last 4 go on the next line.
            if (k) out += k % 16 == 0 ? ",\n" + indent + "\t" : std::string(",");
            out += asciiElement(r, v, k);
        }
        out += "\n" + indent + "}\n";
        return;
    }
    out += indent + r.name + ": " + asciiValues(r.values);
    // A record with no nested list ends after its values; a scoped record with no children still
    // gets an empty pair of braces.
    if (!r.scoped && r.children.empty()) {
        out += "\n";
        return;
    }
    out += " {\n";
    for (const Record& c : r.children) asciiRecord(out, c, depth + 1);
    out += indent + "}\n";
}

// --- Binary -----------------------------------------------------------------

class Encoder {
public:
    // Versions 7500 and later use 8-byte header words, and earlier versions use 4-byte ones.
    explicit Encoder(const BinaryOptions& options) : options_(options), wide_(options.version >= 7500) {}

    std::vector<unsigned char> encode(const std::vector<Record>& document)
    {
        const char magic[] = "Kaydara FBX Binary  ";
        // sizeof counts the terminating zero, so 21 bytes are written (20 characters and '\0')
        // before 0x1A and 0x00, which puts the version at offset 23.
        out_.assign(magic, magic + sizeof magic);  // with its '\0'
        out_.push_back(0x1a);
        out_.push_back(0x00);
        put32(static_cast<std::uint32_t>(options_.version));
        for (const Record& r : document) record(r);
        // The top-level list ends with a null record, just as nested lists do.
        nullRecord();
        return out_;
    }

private:
    template <typename T>
    void put(T v)
    {
        // The value's bytes are copied in host byte order.
        putRaw(&v, sizeof v);
    }
    void put32(std::uint32_t v) { put(v); }
    void putRaw(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void patch(std::size_t at, std::uint64_t v)
    {
        // Overwrites a placeholder header word, 8 bytes wide for 7500 and later, otherwise 4.
        if (wide_) std::memcpy(&out_[at], &v, 8);
        else {
            const std::uint32_t narrow = static_cast<std::uint32_t>(v);
            std::memcpy(&out_[at], &narrow, 4);
        }
    }
    std::size_t headerWord() const { return wide_ ? 8 : 4; }

    // A null record is three zero header words and a zero name length: 3*4+1 = 13 bytes, or 3*8+1
    // = 25.
    void nullRecord() { out_.insert(out_.end(), wide_ ? 25 : 13, 0); }

    void record(const Record& r)
    {
        const std::size_t start = out_.size();
        // The three header words (end offset, value count, value byte length) are reserved as
        // zeros and patched at the end, since their sizes are not known until values and children
        // have been written.
        out_.insert(out_.end(), 3 * headerWord(), 0);
        // The name length takes a single byte.
        out_.push_back(static_cast<unsigned char>(r.name.size()));
        putRaw(r.name.data(), r.name.size());
        const std::size_t valuesStart = out_.size();
        for (const Value& v : r.values) value(v);
        const std::size_t valuesEnd = out_.size();
        // A nested list, even an empty one, is closed with a null record; a record without one
        // ends right after its values.
        if (r.scoped || !r.children.empty()) {
            for (const Record& c : r.children) record(c);
            nullRecord();
        }
        // The end offset counts from the start of the file and covers the children and the closing
        // null record.
        patch(start, out_.size());
        patch(start + headerWord(), r.values.size());
        patch(start + 2 * headerWord(), valuesEnd - valuesStart);
    }

    void value(const Value& v)
    {
        // Arrays write their own type code, followed by the array header.
        if (v.isArray()) return array(v);
        out_.push_back(static_cast<unsigned char>(v.type));
        switch (v.type) {
        case 'C': out_.push_back(static_cast<unsigned char>(v.integer)); break;
        case 'Y': put(static_cast<std::int16_t>(v.integer)); break;
        case 'I': put(static_cast<std::int32_t>(v.integer)); break;
        case 'L': put(static_cast<std::int64_t>(v.integer)); break;
        case 'F': put(static_cast<float>(v.real)); break;
        case 'D': put(v.real); break;
        default: {
            std::string s = v.text;
            // Reordered from Class::Name to Name\0\1Class at the first "::"; for example,
            // "Model::Cube" becomes "Cube", then bytes 0 and 1, then "Model".
            if (v.objectName) {
                const std::size_t split = s.find("::");
                if (split != std::string::npos)
                    s = s.substr(split + 2) + std::string("\0\1", 2) + s.substr(0, split);
            }
            // Strings and raw blocks share this layout: a 32-bit length, then the bytes with no
            // terminator.
            put32(static_cast<std::uint32_t>(s.size()));
            putRaw(s.data(), s.size());
        }
        }
    }

    void array(const Value& v)
    {
        // Elements are gathered into one buffer first, so its byte length is known for the array
        // header and it can be packed as a whole.
        std::vector<unsigned char> raw;
        auto append = [&raw](const auto& x) {
            const auto* p = reinterpret_cast<const unsigned char*>(&x);
            raw.insert(raw.end(), p, p + sizeof x);
        };
        switch (v.type) {
        case 'f':
            for (float x : v.floats) append(x);
            break;
        case 'd':
            for (double x : v.doubles) append(x);
            break;
        case 'l':
            for (std::int64_t x : v.integers) append(x);
            break;
        case 'i':
            // int32 arrays take 4 bytes an element, and b and c arrays take 1 byte an element.
            for (std::int64_t x : v.integers) append(static_cast<std::int32_t>(x));
            break;
        default:  // b, c
            for (std::int64_t x : v.integers) append(static_cast<std::uint8_t>(x));
        }
        out_.push_back(static_cast<unsigned char>(v.type));
        // The array header holds the element count, the encoding (0 raw, 1 zlib) and the payload
        // byte length, each as 32 bits.
        put32(static_cast<std::uint32_t>(arrayCount(v)));
        if (options_.compressArrays) {
            // compressBound gives a size that compress2 cannot exceed, and compress2 then sets
            // packedSize to the packed length that is written.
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

std::string asciiText(const std::vector<Record>& document)
{
    std::string out =
        "; FBX 7.4.0 project file\n"
        "; ----------------------------------------------------\n\n";
    // A blank line between sections; the header extension runs straight on.
    for (std::size_t i = 0; i < document.size(); ++i) {
        asciiRecord(out, document[i], 0);
        // No blank line goes after the first record, so the second runs straight on, and none goes
        // after the last; four records get blank lines only after the second and third.
        if (i > 0 && i + 1 < document.size()) out += "\n";
    }
    return out;
}

std::vector<unsigned char> binaryBytes(const std::vector<Record>& document, const BinaryOptions& options)
{
    // A fresh Encoder is made for each call, since it keeps its output buffer as state.
    return Encoder(options).encode(document);
}

}  // namespace fbxw
