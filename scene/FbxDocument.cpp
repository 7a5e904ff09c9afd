/*
 * Parses an FBX byte buffer into a Document tree of named records, their values and nested
 * records. It uses the binary reader when the data starts with the binary magic, and the ASCII
 * reader otherwise. Both readers share one Budget, which counts records and values, bounds nesting
 * and reserves bytes for decoded arrays, so a limit reached in either form fails the whole read
 * with a message in error. AsciiReader moves a character cursor through names, value lists and
 * braced blocks. BinaryReader follows the absolute end offsets in its record headers and reads
 * typed values, inflating packed arrays with zlib. Arrays are decoded only for the record names
 * the options ask for, and the Value, Record and Document helpers then convert numbers and find
 * records by name.
 */
#include "scene/FbxDocument.h"

#include <zlib.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <type_traits>

namespace fbxdoc {

namespace {

// sizeof includes the literal's terminating zero, so looksBinary also matches the zero byte right
// after the text.
const char kBinaryMagic[] = "Kaydara FBX Binary  ";  // then '\0', 0x1a, 0x00
// Top-level records start right after the header, and the version is a 32-bit number at byte 23,
// so shorter binary data is rejected before BinaryReader runs.
constexpr std::size_t kBinaryHeaderSize = 27;

// A little-endian number of the binary form, copied out unaligned.
template <class T>
T load(const unsigned char* at)
{
    T v;
    // memcpy rather than a pointer cast, so a field at any offset of the file can be read without
    // alignment rules.
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Shared bookkeeping of both forms: the budgets of ReadOptions.
class Budget {
public:
    // One Budget lives for one readDocument call and holds the options by reference, so the
    // options must outlive it; its counts run across the whole file, all nesting levels included.
    explicit Budget(const ReadOptions& options) : options_(options) {}

    bool addRecord(std::string& error)
    {
        // The count is raised before the check, so exactly maxRecords records pass and the next
        // one fails; with maxRecords 0 the first record already fails.
        if (++records_ <= options_.maxRecords) return true;
        error = "The file holds more records than a level file may (" + std::to_string(options_.maxRecords) + ")";
        return false;
    }
    bool addValue(std::string& error)
    {
        if (++values_ <= options_.maxValues) return true;
        error = "The file holds more values than a level file may (" + std::to_string(options_.maxValues) + ")";
        return false;
    }
    // Reserves bytes for decoded array elements.
    bool addDecoded(unsigned long long bytes, std::string& error)
    {
        // Compared as the room left rather than as decoded_ + bytes, so a huge 64-bit request
        // cannot wrap around; decoded_ never passes the limit, so the subtraction stays
        // non-negative. Example: with a limit of 256 MiB and 200 MiB used, a 100 MiB array is
        // refused and decoded_ stays at 200 MiB.
        if (bytes <= options_.maxDecodedBytes - decoded_) {
            decoded_ += static_cast<std::size_t>(bytes);
            return true;
        }
        error = "The file's arrays are larger than a level file's may be";
        return false;
    }
    // Depth 0 is the top-level list, so with maxDepth 64 a list nested 64 levels below it still
    // passes.
    bool depthOk(std::size_t depth, std::string& error) const
    {
        if (depth <= options_.maxDepth) return true;
        error = "The file's records are nested deeper than " + std::to_string(options_.maxDepth);
        return false;
    }
    // Decides whether a record's array elements are decoded or only counted; the record name must
    // match a set entry exactly.
    bool wants(const std::string& name) const
    {
        return options_.decodeAllArrays || options_.decodeArrays.count(name) > 0;
    }

private:
    const ReadOptions& options_;
    std::size_t records_ = 0;
    std::size_t values_ = 0;
    std::size_t decoded_ = 0;
};

// ---- ASCII ----

class AsciiReader {
public:
    // p_ is the one cursor every method moves forward; begin_ keeps the start so errors can report
    // a byte offset.
    AsciiReader(const unsigned char* data, std::size_t size, Budget& budget)
        : p_(reinterpret_cast<const char*>(data)), end_(p_ + size), begin_(p_), budget_(budget) {}

    bool read(Document& out, std::string& error)
    {
        if (!records(out.records, 0, true, error)) {
            // The offset is where the cursor stopped, at or just past the point where parsing
            // failed.
            error += " (at byte " + std::to_string(p_ - begin_) + ")";
            return false;
        }
        return true;
    }

private:
    bool atEnd() const { return p_ >= end_; }

    // Line breaks are not blanks, because a value list ends at the end of its line.
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    // Any byte outside this set belongs to a name or a bare value, so names may hold characters
    // such as '|' or '*'.
    static bool isTokenChar(char c)
    {
        return !(isBlank(c) || c == '\n' || c == ':' || c == ',' || c == '{' || c == '}' || c == '"' ||
                 c == ';');
    }

    void skipBlanks()
    {
        while (!atEnd() && isBlank(*p_)) ++p_;
    }

    // Blanks, line breaks and comments (';' to the end of the line).
    void skipSpace()
    {
        while (!atEnd()) {
            if (isBlank(*p_) || *p_ == '\n') {
                ++p_;
            } else if (*p_ == ';') {
                while (!atEnd() && *p_ != '\n') ++p_;
            } else {
                break;
            }
        }
    }

    // Reads records until the list ends: at the end of the data for the top level, or at the
    // matching '}' for a nested list, which it consumes. A '}' at the top level and the end of the
    // data inside a nested list are both errors.
    bool records(std::vector<Record>& out, std::size_t depth, bool topLevel, std::string& error)
    {
        if (!budget_.depthOk(depth, error)) return false;
        for (;;) {
            skipSpace();
            if (atEnd()) {
                if (topLevel) return true;
                error = "The file ends inside a record";
                return false;
            }
            if (*p_ == '}') {
                if (topLevel) {
                    error = "The file closes a record it never opened";
                    return false;
                }
                ++p_;
                return true;
            }
            const char* start = p_;
            while (!atEnd() && isTokenChar(*p_)) ++p_;
            if (p_ == start) {
                error = "The file holds a character where a record name belongs";
                return false;
            }
            Record record;
            record.name.assign(start, p_);
            // Only blanks may stand between the name and ':', so a name separated from its colon
            // by a line break is an error.
            skipBlanks();
            if (atEnd() || *p_ != ':') {
                error = "The record name \"" + record.name.substr(0, 40) + "\" is not followed by ':'";
                return false;
            }
            ++p_;
            // The record is counted once its name and colon are found and before its values and
            // children are read.
            if (!budget_.addRecord(error)) return false;
            if (!values(record.values, error)) return false;
            skipBlanks();
            // A '{' on the same line as the values opens a block; without one the record has no
            // children and scoped stays false.
            if (!atEnd() && *p_ == '{') {
                ++p_;
                // A block after a single bare word starting with '*', as in "Vertices: *6 {",
                // holds array elements; that word is a String because from_chars cannot read '*'.
                const bool isArray = record.values.size() == 1 && record.values[0].kind == Value::Kind::String &&
                                     !record.values[0].text.empty() && record.values[0].text[0] == '*';
                if (isArray) {
                    if (!arrayBlock(record, error)) return false;
                } else {
                    // Set before the children are read, so "Name: {}" gives a scoped record with
                    // no children.
                    record.scoped = true;
                    if (!records(record.children, depth + 1, false, error)) return false;
                }
            }
            out.push_back(std::move(record));
        }
    }

    // One value token: a quoted string, a number or a bare word.
    bool token(Value& value, std::string& error)
    {
        // No escapes are read: the text runs from after the opening quote to the next quote, which
        // may be on a later line.
        if (*p_ == '"') {
            const char* start = ++p_;
            const void* close = std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_));
            if (!close) {
                error = "A string of the file is never closed";
                return false;
            }
            p_ = static_cast<const char*>(close);
            value.kind = Value::Kind::String;
            value.text.assign(start, p_);
            ++p_;
            return true;
        }
        const char* start = p_;
        while (!atEnd() && isTokenChar(*p_)) ++p_;
        number(start, p_, value);
        return true;
    }

    // Tries an integer, then a real, then keeps the text. "12" gives Integer 12, "1.5e3" Real
    // 1500, "+7" Real 7, and "T" a String; an integer beyond the long long range fails the first
    // attempt and becomes a Real.
    static void number(const char* start, const char* stop, Value& value)
    {
        long long integer = 0;
        auto asInteger = std::from_chars(start, stop, integer);
        if (start != stop && asInteger.ec == std::errc() && asInteger.ptr == stop) {
            value.kind = Value::Kind::Integer;
            value.integer = integer;
            return;
        }
        // std::from_chars accepts a leading '-' but not '+', so the '+' is passed over here; the
        // integer attempt above does not skip it, so "+7" becomes a Real.
        const char* digits = start != stop && *start == '+' ? start + 1 : start;
        double real = 0.0;
        auto asReal = std::from_chars(digits, stop, real);
        if (digits != stop && asReal.ec == std::errc() && asReal.ptr == stop) {
            value.kind = Value::Kind::Real;
            value.real = real;
            return;
        }
        value.kind = Value::Kind::String;
        value.text.assign(start, stop);
    }

    // The values after "Name:", up to the line's end; a line that ends in a
    // comma goes on on the next one. An empty place between commas is an
    // empty string, as in "Content: , "..."".
    bool values(std::vector<Value>& out, std::string& error)
    {
        // A list that is empty, as in "Name:" alone or "Name: {", leaves the record with no
        // values.
        skipBlanks();
        if (atEnd() || *p_ == '\n' || *p_ == '{' || *p_ == '}' || *p_ == ';') return true;
        for (;;) {
            skipBlanks();
            Value value;
            // At a comma or a line end no token is read, so the default Value, an empty String, is
            // stored for the empty place.
            if (!atEnd() && *p_ != ',' && *p_ != '\n' && *p_ != '{' && *p_ != '}' && *p_ != ';') {
                if (!token(value, error)) return false;
            }
            // Every value, empty ones included, is charged to the value budget.
            if (!budget_.addValue(error)) return false;
            out.push_back(std::move(value));
            skipBlanks();
            if (atEnd() || *p_ != ',') return true;
            ++p_;
            // After a comma, line breaks and comments are skipped, so the list continues on the
            // following line.
            skipSpace();
            if (atEnd() || *p_ == '{' || *p_ == '}') return true;
        }
    }

    // "*N { a: v, v, ... }": the record gets one array value.
    bool arrayBlock(Record& record, std::string& error)
    {
        // Elements are always scanned, to count them and find the block's end; they are parsed and
        // stored only when the record's name is wanted.
        const bool keep = budget_.wants(record.name);
        auto data = std::make_shared<ArrayData>();
        long long count = 0;
        bool anyReal = false;
        skipSpace();
        // A block without an "a" line, such as "*0 { }", is accepted with count 0.
        if (!atEnd() && *p_ == 'a') {
            ++p_;
            skipBlanks();
            if (atEnd() || *p_ != ':') {
                error = "An array of the file has no \"a:\" line";
                return false;
            }
            ++p_;
            skipBlanks();
            // Elements may span lines through trailing commas; a line break without a comma, or a
            // '}', ends them.
            while (!atEnd() && *p_ != '\n' && *p_ != '}') {
                const char* start = p_;
                while (!atEnd() && isTokenChar(*p_)) ++p_;
                if (p_ == start) {
                    error = "An array of the file holds something other than numbers";
                    return false;
                }
                // count is the number of tokens read; the number after '*' is never compared with
                // it and is dropped with the text at the end.
                ++count;
                if (keep) {
                    Value v;
                    number(start, p_, v);
                    // Non-number tokens are rejected only when decoding; a counted-only array
                    // accepts any run of token characters.
                    if (!v.isNumber()) {
                        error = "An array of the file holds something other than numbers";
                        return false;
                    }
                    // Eight bytes are charged per element, the size of either a long long or a
                    // double.
                    if (!budget_.addDecoded(8, error)) return false;
                    if (v.kind == Value::Kind::Real) anyReal = true;
                    // Both vectors are filled until the end, because a later real element turns
                    // the whole array into reals.
                    data->reals.push_back(v.asReal());
                    data->integers.push_back(v.asInteger());
                }
                skipBlanks();
                if (atEnd() || *p_ != ',') break;
                ++p_;
                skipSpace();
            }
        }
        skipSpace();
        if (atEnd() || *p_ != '}') {
            error = "An array of the file is not closed";
            return false;
        }
        ++p_;
        Value& value = record.values[0];
        value.kind = Value::Kind::Array;
        value.count = count;
        value.text.clear();
        if (keep) {
            // Only one kind is kept: "1, 2.5" keeps reals {1.0, 2.5}, while "1, 2" keeps integers
            // {1, 2}.
            if (anyReal) data->integers.clear();
            else data->reals.clear();
            // For an unwanted name, array stays null while count still holds the element count.
            value.array = std::move(data);
        }
        return true;
    }

    const char* p_;
    const char* end_;
    const char* begin_;
    Budget& budget_;
};

// ---- binary ----

class BinaryReader {
public:
    BinaryReader(const unsigned char* data, std::size_t size, Budget& budget)
        : d_(data), size_(size), budget_(budget) {}

    bool read(Document& out, std::string& error)
    {
        out.binary = true;
        // A version of at least 7500 switches the record headers to 8-byte fields; other versions
        // use 4-byte fields.
        out.version = static_cast<int>(u32(23));
        wide_ = out.version >= 7500;
        std::size_t pos = kBinaryHeaderSize;
        for (;;) {
            // Ending exactly between top-level records is a success. An all-zero record ends the
            // read earlier, and any bytes after it are not read.
            if (pos == size_) return true;  // no closing empty record: accepted
            bool isNull = false;
            Record record;
            const std::size_t start = pos;
            if (!readRecord(pos, 0, record, isNull, error)) {
                // start is the offset of the top-level record that holds the error, even when the
                // error lies in a nested one.
                error += " (in the record at byte " + std::to_string(start) + ")";
                return false;
            }
            if (isNull) return true;  // the footer follows
            out.records.push_back(std::move(record));
        }
    }

private:
    // Three offset or count fields plus one name-length byte: 3 * 8 + 1 or 3 * 4 + 1.
    std::size_t headerSize() const { return wide_ ? 25 : 13; }

    std::uint32_t u32(std::size_t at) const { return load<std::uint32_t>(d_ + at); }
    std::uint64_t u64(std::size_t at) const { return load<std::uint64_t>(d_ + at); }

    // Reads the record at pos and moves pos past it. An all-zero header is
    // the end of a list (isNull).
    bool readRecord(std::size_t& pos, std::size_t depth, Record& record, bool& isNull, std::string& error)
    {
        if (!budget_.depthOk(depth, error)) return false;
        const std::size_t header = headerSize();
        // pos never passes size_ at this point, so the subtraction cannot wrap.
        if (size_ - pos < header) {
            error = "A record header runs past the end of the file";
            return false;
        }
        std::uint64_t endOffset, propertyCount, propertyBytes;
        if (wide_) {
            endOffset = u64(pos);
            propertyCount = u64(pos + 8);
            propertyBytes = u64(pos + 16);
        } else {
            endOffset = u32(pos);
            propertyCount = u32(pos + 4);
            propertyBytes = u32(pos + 8);
        }
        // The name length is the header's last byte, so a name has at most 255 bytes.
        const unsigned nameLength = d_[pos + header - 1];
        // All four fields zero mark the end of a record list; this header is consumed and nothing
        // more is read for it.
        if (endOffset == 0 && propertyCount == 0 && propertyBytes == 0 && nameLength == 0) {
            isNull = true;
            pos += header;
            return true;
        }
        const std::size_t nameStart = pos + header;
        if (size_ - nameStart < nameLength) {
            error = "A record name runs past the end of the file";
            return false;
        }
        const std::size_t propertyStart = nameStart + nameLength;
        // endOffset is an absolute file position, not a length. It must lie inside the data and
        // not before the values, and the declared values must fit between the name and it.
        if (endOffset > size_ || endOffset < propertyStart || propertyBytes > endOffset - propertyStart) {
            error = "A record's length does not fit the file";
            return false;
        }
        // Every value takes at least its one type byte, so more values than property bytes cannot
        // be right; this also bounds the loop below by the file's size.
        if (propertyCount > propertyBytes) {
            error = "A record declares more values than its bytes can hold";
            return false;
        }
        if (!budget_.addRecord(error)) return false;
        record.name.assign(reinterpret_cast<const char*>(d_ + nameStart), nameLength);

        const std::size_t propertyEnd = propertyStart + static_cast<std::size_t>(propertyBytes);
        std::size_t at = propertyStart;
        for (std::uint64_t i = 0; i < propertyCount; ++i) {
            Value value;
            if (!readValue(at, propertyEnd, record.name, value, error)) return false;
            if (!budget_.addValue(error)) return false;
            record.values.push_back(std::move(value));
        }
        // Each value reads exactly its own bytes, so bytes left over or missing mean a count or
        // length in the header is wrong.
        if (at != propertyEnd) {
            error = "A record's values do not fill the length it declares";
            return false;
        }
        const std::size_t end = static_cast<std::size_t>(endOffset);
        // True only when bytes remain between the values and endOffset, even if they hold just a
        // closing all-zero record. Example: with 4-byte fields, a record "Foo" at byte 27 with no
        // values and no children has endOffset 27 + 13 + 3 = 43, equal to propertyEnd, so scoped
        // is false.
        record.scoped = end > propertyEnd;
        pos = propertyEnd;
        while (pos < end) {
            bool childIsNull = false;
            Record child;
            // Each child's header must fit inside the parent. A child's endOffset is checked only
            // against the file, so the test after the call catches a child that ends past its
            // parent.
            if (end - pos < header) {
                error = "A nested record runs past its parent";
                return false;
            }
            if (!readRecord(pos, depth + 1, child, childIsNull, error)) return false;
            // The all-zero child ends the list; its header is already consumed, so pos must now
            // equal end.
            if (childIsNull) break;
            if (pos > end) {
                error = "A nested record runs past its parent";
                return false;
            }
            record.children.push_back(std::move(child));
        }
        // Children without a closing all-zero record are also accepted, when the last one ends
        // exactly at end.
        if (pos != end) {
            error = "A record's nested records do not end where it says";
            return false;
        }
        return true;
    }

    bool need(std::size_t at, std::size_t stop, std::uint64_t bytes, std::string& error) const
    {
        // at <= stop is tested first, so stop - at cannot wrap; bytes is 64-bit, so a declared
        // length is compared in full.
        if (at <= stop && bytes <= stop - at) return true;
        error = "A value runs past its record";
        return false;
    }

    // One number of type T at at: an integer or a real value.
    template <class T>
    bool scalar(std::size_t& at, std::size_t stop, Value& value, std::string& error) const
    {
        if (!need(at, stop, sizeof(T), error)) return false;
        // Integral types widen to long long and float to double; the branch is chosen at compile
        // time, so one template serves all five scalar codes.
        const T v = load<T>(d_ + at);
        if constexpr (std::is_integral_v<T>) {
            value.kind = Value::Kind::Integer;
            value.integer = v;
        } else {
            value.kind = Value::Kind::Real;
            value.real = v;
        }
        at += sizeof(T);
        return true;
    }

    bool readValue(std::size_t& at, std::size_t stop, const std::string& recordName, Value& value,
                   std::string& error)
    {
        // The first byte is a type code; each case below reads its own fixed-size or
        // length-prefixed payload after it.
        if (!need(at, stop, 1, error)) return false;
        const char type = static_cast<char>(d_[at++]);
        switch (type) {
        case 'C':
        case 'B':
            if (!need(at, stop, 1, error)) return false;
            value.kind = Value::Kind::Integer;
            // Any nonzero byte becomes 1, so both boolean codes are stored as Integer 0 or 1.
            value.integer = d_[at] != 0;
            at += 1;
            return true;
        case 'Y': return scalar<std::int16_t>(at, stop, value, error);
        case 'I': return scalar<std::int32_t>(at, stop, value, error);
        case 'L': return scalar<std::int64_t>(at, stop, value, error);
        case 'F': return scalar<float>(at, stop, value, error);
        case 'D': return scalar<double>(at, stop, value, error);
        case 'S':
        case 'R': {
            if (!need(at, stop, 4, error)) return false;
            // A 4-byte length follows the type. The bytes are taken as they are, so a String may
            // contain zero bytes, such as the "\0\1" split that objectName looks for.
            const std::uint32_t length = u32(at);
            at += 4;
            if (!need(at, stop, length, error)) return false;
            value.kind = type == 'S' ? Value::Kind::String : Value::Kind::Raw;
            value.text.assign(reinterpret_cast<const char*>(d_ + at), length);
            at += length;
            return true;
        }
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'b':
            return readArray(at, stop, type, recordName, value, error);
        default:
            error = "A value of the file has an unknown type";
            return false;
        }
    }

    bool readArray(std::size_t& at, std::size_t stop, char type, const std::string& recordName, Value& value,
                   std::string& error)
    {
        // Twelve header bytes: element count, encoding and stored byte length.
        if (!need(at, stop, 12, error)) return false;
        const std::uint32_t count = u32(at);
        const std::uint32_t encoding = u32(at + 4);
        const std::uint32_t stored = u32(at + 8);
        at += 12;
        // The stored bytes must lie inside the record whether or not they are decoded.
        if (!need(at, stop, stored, error)) return false;
        const unsigned elementSize = type == 'b' ? 1 : (type == 'f' || type == 'i') ? 4 : 8;
        // The product is 64-bit, so a 32-bit count times 8 cannot overflow. Example: three 'd'
        // elements need 24 bytes.
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * elementSize;
        if (encoding != 0 && encoding != 1) {
            error = "An array of the file has an unknown encoding";
            return false;
        }
        if (encoding == 0 && stored != bytes) {
            error = "An array's stored length does not match its element count";
            return false;
        }
        value.kind = Value::Kind::Array;
        value.count = count;
        const unsigned char* source = d_ + at;
        // at moves past the stored bytes before the wanted check, so an array that is only counted
        // is skipped unread.
        at += stored;
        if (!budget_.wants(recordName)) return true;

        // The decoded size is charged before the buffer is allocated, so all decodes together
        // allocate no more than maxDecodedBytes.
        if (!budget_.addDecoded(bytes, error)) return false;
        std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
        if (encoding == 0) {
            if (bytes) std::memcpy(raw.data(), source, static_cast<std::size_t>(bytes));
        } else if (!inflateExactly(source, stored, raw, error)) {
            return false;
        }
        auto data = std::make_shared<ArrayData>();
        // Elements go to integers for 'b', 'i' and 'l' and to reals for 'f' and 'd', so only one
        // of the two vectors is filled.
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char* e = raw.data() + static_cast<std::size_t>(i) * elementSize;
            switch (type) {
            case 'b': data->integers.push_back(*e != 0); break;
            case 'i': data->integers.push_back(load<std::int32_t>(e)); break;
            case 'l': data->integers.push_back(load<std::int64_t>(e)); break;
            case 'f': data->reals.push_back(load<float>(e)); break;
            default: data->reals.push_back(load<double>(e)); break;
            }
        }
        value.array = std::move(data);
        return true;
    }

    // zlib data that must unpack to exactly out.size() bytes.
    static bool inflateExactly(const unsigned char* source, std::uint32_t length, std::vector<unsigned char>& out,
                               std::string& error)
    {
        // Zero-initialized, so zalloc, zfree and opaque are null and zlib uses its default
        // allocator.
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) {
            error = "A packed array cannot be unpacked";
            return false;
        }
        stream.next_in = const_cast<Bytef*>(source);
        stream.avail_in = length;
        // When no output is expected, zlib still gets one spare byte of room; if that byte is
        // written, total_out is 1 and the array counts as damaged.
        unsigned char spare = 0;
        stream.next_out = out.empty() ? &spare : out.data();
        stream.avail_out = out.empty() ? 1 : static_cast<uInt>(out.size());
        // One call with Z_FINISH and the whole output buffer. Data that would unpack to more than
        // out.size() cannot reach Z_STREAM_END, and shorter output fails the total_out comparison.
        const int result = inflate(&stream, Z_FINISH);
        const bool whole = result == Z_STREAM_END && stream.total_out == out.size();
        // The stream is ended on success and on failure alike, so zlib's state is released either
        // way.
        inflateEnd(&stream);
        if (!whole) {
            error = "A packed array of the file is damaged";
            return false;
        }
        return true;
    }

    const unsigned char* d_;
    std::size_t size_;
    Budget& budget_;
    bool wide_ = false;
};

// Reads the first top-level FBXHeaderExtension record and its first FBXVersion child. A missing
// record, no value, a non-number or a value outside 1 to 999999 gives 0; a real such as 7400.9 is
// truncated to 7400.
int asciiVersion(const Document& document)
{
    const Record* header = document.find("FBXHeaderExtension");
    const Record* version = header ? header->child("FBXVersion") : nullptr;
    if (!version || version->values.empty() || !version->values[0].isNumber()) return 0;
    const long long v = version->values[0].asInteger();
    return v > 0 && v < 1000000 ? static_cast<int>(v) : 0;
}

}  // namespace

long long saturatedInteger(double real)
{
    // NaN is the only value that is not equal to itself, so NaN returns 0 here.
    if (!(real == real)) return 0;
    // The cast truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. At or beyond plus or minus
    // 9.2e18 the result is pinned to the ends of the long long range, and infinities land there
    // too.
    if (real >= 9.2e18) return std::numeric_limits<long long>::max();
    if (real <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(real);
}

double Value::asReal() const
{
    switch (kind) {
    // String, Raw and Array values read as 0.0 here and as 0 in asInteger.
    case Kind::Integer: return static_cast<double>(integer);
    case Kind::Real: return real;
    default: return 0.0;
    }
}

long long Value::asInteger() const
{
    switch (kind) {
    case Kind::Integer: return integer;
    case Kind::Real: return saturatedInteger(real);
    default: return 0;
    }
}

std::vector<double> Value::reals() const
{
    // Returns a copy; when only integers were decoded they are converted, so an array of 'i'
    // elements still yields reals.
    if (!array) return {};
    if (!array->reals.empty() || array->integers.empty()) return array->reals;
    return std::vector<double>(array->integers.begin(), array->integers.end());
}

std::vector<long long> Value::integers() const
{
    if (!array) return {};
    // Reals are converted with saturatedInteger, so 2.7 becomes 2 and NaN becomes 0.
    if (!array->integers.empty() || array->reals.empty()) return array->integers;
    std::vector<long long> out;
    out.reserve(array->reals.size());
    for (double r : array->reals) out.push_back(saturatedInteger(r));
    return out;
}

// A linear scan in file order, so with duplicate names only the first child is found.
const Record* Record::child(const std::string& childName) const
{
    for (const Record& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

// Only top-level records are searched; nested ones are reached through child.
const Record* Document::find(const std::string& name) const
{
    for (const Record& r : records)
        if (r.name == name) return &r;
    return nullptr;
}

bool looksBinary(const unsigned char* data, std::size_t size)
{
    return size >= sizeof kBinaryMagic && std::memcmp(data, kBinaryMagic, sizeof kBinaryMagic) == 0;
}

bool readDocument(const unsigned char* data, std::size_t size, const ReadOptions& options, Document& out,
                  std::string& error)
{
    // out is reset first, so after a failure it holds what this read built before the error rather
    // than an older document.
    out = Document();
    // One budget serves the whole call, so its limits apply to the file as a whole.
    Budget budget(options);
    // Anything that does not start with the binary magic is read as ASCII, so empty input gives an
    // empty ASCII document with version 0 and success.
    if (looksBinary(data, size)) {
        if (size < kBinaryHeaderSize) {
            error = "The file's binary header is cut short";
            return false;
        }
        return BinaryReader(data, size, budget).read(out, error);
    }
    if (!AsciiReader(data, size, budget).read(out, error)) return false;
    // The ASCII form has no header version, so the version is looked up in the parsed tree after
    // the parse succeeds.
    out.version = asciiVersion(out);
    return true;
}

std::string objectName(const std::string& stored)
{
    // The binary separator is tried first and the part before it kept; with "::" the part after it
    // is kept, so "Geometry::" gives "", and a name with neither separator is returned whole.
    const std::size_t binarySplit = stored.find(std::string("\0\1", 2));
    if (binarySplit != std::string::npos) return stored.substr(0, binarySplit);
    const std::size_t asciiSplit = stored.find("::");
    if (asciiSplit != std::string::npos) return stored.substr(asciiSplit + 2);
    return stored;
}

}  // namespace fbxdoc
