// A pull parser over JSON text: the record codec decodes straight into records with it,
// so no document tree is built for a payload. Never reads past the end of its input.
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <string_view>

namespace telvik::driver::codec {

// End and Invalid are answers of peek rather than values. Invalid stands both for a character that
// can start no value and for a reader that has already failed.
enum class JsonKind { Null, Bool, Number, String, Object, Array, End, Invalid };

const char* kindName(JsonKind k);

// A number as written: whether it is an integer literal, and its value when it fits 64 bits.
struct JsonNumber {
    bool integer = false;   // no fraction and no exponent
    // Kept apart from the magnitude, so -5 is negative with magnitude 5, and -0 can be told from
    // 0.
    bool negative = false;
    bool fits = false;      // the magnitude fits the 64-bit value below
    // Holds the integer part only: 12.5 and 12e3 both leave 12 here, with integer false. It has no
    // meaning when fits is false.
    std::uint64_t magnitude = 0;
    // A view into the reader's input, from the sign to the last digit, so it lives only as long as
    // that input.
    std::string_view text;
};

// A cursor over text it does not own: the text must outlive the reader and the views it hands out.
// The read calls return false on an error and record it, but do not themselves test failed(). peek
// and the next calls do, so a loop that misses one failed read still stops at its next round.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // Kind of the next value (skips white space). End when only white space remains.
    JsonKind peek();

    // The read calls skip white space before the token and leave the cursor right behind it. What
    // follows is left to the next call, so a caller that expects a single value must test atEnd()
    // afterwards.
    bool readNull();
    bool readBool(bool& out);
    bool readNumber(JsonNumber& out);
    bool readString(std::string& out);

    // Objects: call beginObject, then nextKey until it returns false (the closing brace
    // was consumed, or an error occurred: check failed()). `first` starts true.
    bool beginObject();
    // After each true answer the caller must consume exactly one value, by a read, a nested
    // container or skipValue. Otherwise the next call finds that value where it wants a comma.
    bool nextKey(bool& first, std::string& key);
    // As nextKey, but the key is a view (into the input, or into scratch when escaped).
    bool nextKeyView(bool& first, std::string_view& key, std::string& scratch);
    // Arrays: beginArray, then nextElement until false.
    bool beginArray();
    bool nextElement(bool& first);

    bool skipValue();
    // Skips one value and returns its text.
    bool rawValue(std::string_view& out);

    // True when nothing but white space is left.
    bool atEnd();

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // A caller can report an error of its own here, such as a value of the wrong kind; the reader
    // then stops at the following peek or next call.
    void fail(std::string msg);
    std::size_t offset() const { return pos_; }

private:
    void skipWs();
    bool expect(char c);
    [[gnu::cold]] bool expectFailed(char c);
    // A string without escapes, as a view of the input; false (nothing consumed) otherwise.
    bool plainString(std::string_view& out);
    // Reads a string into a view of the input when it holds no escape, else into scratch.
    bool readStringView(std::string_view& out, std::string& scratch);
    bool skipDepth(int depth);

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
};

// ---- definitions (kept inline: the record decoder calls these for every token) ----


inline const char* kindName(JsonKind k) {
    switch (k) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return "bool";
    case JsonKind::Number: return "number";
    case JsonKind::String: return "string";
    case JsonKind::Object: return "object";
    case JsonKind::Array: return "array";
    case JsonKind::End: return "end of input";
    case JsonKind::Invalid: break;
    }
    return "invalid character";
}

inline void JsonReader::fail(std::string msg) {
    if (error_.empty()) error_ = std::move(msg);
}

inline void JsonReader::skipWs() {
    while (pos_ < s_.size()) {
        char c = s_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

inline JsonKind JsonReader::peek() {
    // A failed reader answers Invalid whatever stands at the cursor, so a caller that switches on
    // the kind lands in its error branch.
    if (failed()) return JsonKind::Invalid;
    skipWs();
    if (pos_ >= s_.size()) return JsonKind::End;
    switch (s_[pos_]) {
    case 'n': return JsonKind::Null;
    case 't': case 'f': return JsonKind::Bool;
    case '"': return JsonKind::String;
    case '{': return JsonKind::Object;
    case '[': return JsonKind::Array;
    case '-': case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return JsonKind::Number;
    default: return JsonKind::Invalid;
    }
}

inline bool JsonReader::expect(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {  // compact JSON: no white space to skip
        ++pos_;
        return true;
    }
    // The cursor has to reach the next real character before the second test, and expectFailed
    // relies on that to name the offending character instead of a blank.
    skipWs();
    if (pos_ < s_.size() && s_[pos_] == c) {
        ++pos_;
        return true;
    }
    return expectFailed(c);
}

// The message names the character found, not the one wanted, so the parameter stays unnamed. The
// end is tested first because there is no character to quote there.
inline bool JsonReader::expectFailed(char) {
    if (pos_ >= s_.size()) fail("json: unexpected end of input");
    else fail("json: invalid character '" + std::string(1, s_[pos_]) + "' at offset " + std::to_string(pos_));
    return false;
}

inline bool JsonReader::atEnd() {
    skipWs();
    return pos_ >= s_.size();
}

inline bool JsonReader::readNull() {
    skipWs();
    if (s_.substr(pos_, 4) == "null") {
        pos_ += 4;
        return true;
    }
    fail("json: invalid literal at offset " + std::to_string(pos_));
    return false;
}

// out is written only on success, so a value the caller put there survives a failed read.
inline bool JsonReader::readBool(bool& out) {
    skipWs();
    if (s_.substr(pos_, 4) == "true") {
        pos_ += 4;
        out = true;
        return true;
    }
    if (s_.substr(pos_, 5) == "false") {
        pos_ += 5;
        out = false;
        return true;
    }
    fail("json: invalid literal at offset " + std::to_string(pos_));
    return false;
}

// Walks sign, integer part, fraction and exponent by hand, and requires a digit in each part that
// is begun, so "-", "1." and "1e" fail. Nothing is converted to floating point: for 1.5 the caller
// gets the text and integer false.
inline bool JsonReader::readNumber(JsonNumber& out) {
    skipWs();
    std::size_t start = pos_;
    out = JsonNumber{};
    auto digit = [&](std::size_t p) { return p < s_.size() && s_[p] >= '0' && s_[p] <= '9'; };
    if (pos_ < s_.size() && s_[pos_] == '-') {
        out.negative = true;
        ++pos_;
    }
    if (!digit(pos_)) {
        fail("json: invalid number at offset " + std::to_string(start));
        return false;
    }
    out.integer = true;
    out.fits = true;
    if (s_[pos_] == '0') {
        ++pos_;
    } else {
        while (digit(pos_)) {
            unsigned d = static_cast<unsigned>(s_[pos_] - '0');
            // (UINT64_MAX - d) / 10 is the largest magnitude that can still take the digit d. Once
            // cleared, fits stays false, even if a later digit passes this test.
            if (out.magnitude > (UINT64_MAX - d) / 10) out.fits = false;
            else out.magnitude = out.magnitude * 10 + d;
            ++pos_;
        }
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
        out.integer = false;
        ++pos_;
        if (!digit(pos_)) {
            fail("json: invalid number at offset " + std::to_string(start));
            return false;
        }
        while (digit(pos_)) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        out.integer = false;
        ++pos_;
        if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
        if (!digit(pos_)) {
            fail("json: invalid number at offset " + std::to_string(start));
            return false;
        }
        while (digit(pos_)) ++pos_;
    }
    out.text = s_.substr(start, pos_ - start);
    return true;
}

namespace detail {

inline void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace detail

namespace detail {
// Characters that end a plain run inside a string: the quote, the backslash, controls.
struct StringStops {
    // Indexed by the unsigned byte value. Entries from 0x80 up stay false, so multi-byte UTF-8
    // characters belong to the plain run.
    bool stop[256] = {};
    constexpr StringStops() {
        for (int i = 0; i < 0x20; ++i) stop[i] = true;
        stop[static_cast<unsigned char>('"')] = true;
        stop[static_cast<unsigned char>('\\')] = true;
    }
};
inline constexpr StringStops kStringStops{};
// Index of the first byte in d[from, end) that ends a plain run, or end.
std::size_t scanPlain(const char* d, std::size_t from, std::size_t end);
}  // namespace detail

// Returns end when nothing stops the run, so the caller must compare the result with end before
// reading the byte there.
inline std::size_t detail::scanPlain(const char* d, std::size_t from, std::size_t end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: stop at a quote, a backslash or a control character.
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    // A block is loaded only while sixteen whole bytes remain, which keeps the load inside the
    // text. The table loop below takes the rest: of 20 plain bytes, one block and then four single
    // steps.
    while (from + 16 <= end) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + from));
        // SSE2 has no unsigned less-than for bytes, so min(v, 0x1F) == v serves as v <= 0x1F. 0x0A
        // stays 0x0A and hits; 0x41 and 0xC3 both become 0x1F and do not.
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
        int mask = _mm_movemask_epi8(hit);
        // Bit i of the mask belongs to byte i, so the lowest set bit is the first stop: mask
        // 0x0008 with from at 32 gives 35. __builtin_ctz is undefined for 0, hence the test.
        if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        from += 16;
    }
#endif
    while (from < end && !kStringStops.stop[static_cast<unsigned char>(d[from])]) ++from;
    return from;
}

inline bool JsonReader::plainString(std::string_view& out) {
    if (pos_ < s_.size() && s_[pos_] == '"') {
        const char* d = s_.data();
        std::size_t run = detail::scanPlain(d, pos_ + 1, s_.size());
        if (run < s_.size() && d[run] == '"') {
            // With the opening quote at 10 and abc behind it, run is 14: the view takes 3
            // characters from 11, and the cursor moves to 15.
            out = s_.substr(pos_ + 1, run - pos_ - 1);
            pos_ = run + 1;
            return true;
        }
    }
    // After a backslash, a control character or a missing end quote the cursor is still on the
    // opening quote, so readString can go over the string again and decode it or report the error.
    return false;
}

inline bool JsonReader::readStringView(std::string_view& out, std::string& scratch) {
    skipWs();
    if (plainString(out)) return true;
    if (!readString(scratch)) return false;
    // out now points into scratch, so it goes stale as soon as scratch is changed or reused for
    // the next key.
    out = scratch;
    return true;
}

inline bool JsonReader::readString(std::string& out) {
    skipWs();
    std::string_view plain;
    if (plainString(plain)) {
        out.assign(plain);
        return true;
    }
    // From here on come strings with escapes or errors. The pieces below are appended, so old
    // content has to go first.
    out.clear();
    if (pos_ >= s_.size() || s_[pos_] != '"') {
        fail("json: expected string at offset " + std::to_string(pos_));
        return false;
    }
    ++pos_;
    auto hex4 = [&](std::uint32_t& v) {
        if (pos_ + 4 > s_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = detail::hexValue(s_[pos_ + i]);
            if (h < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(h);
        }
        pos_ += 4;
        return true;
    };
    while (pos_ < s_.size()) {
        // Copy the run of plain characters in one go.
        std::size_t run = pos_;
        while (run < s_.size() && s_[run] != '"' && s_[run] != '\\' &&
               static_cast<unsigned char>(s_[run]) >= 0x20)
            ++run;
        out.append(s_.data() + pos_, run - pos_);
        pos_ = run;
        if (pos_ >= s_.size()) break;
        char c = s_[pos_];
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c != '\\') {
            fail("json: control character in string at offset " + std::to_string(pos_));
            return false;
        }
        ++pos_;
        if (pos_ >= s_.size()) break;
        char e = s_[pos_++];
        switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            std::uint32_t cp;
            if (!hex4(cp)) {
                fail("json: invalid \\u escape at offset " + std::to_string(pos_));
                return false;
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                std::uint32_t lo;
                std::size_t save = pos_;
                if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                    pos_ += 2;
                    if (hex4(lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else {
                        pos_ = save;
                        cp = 0xFFFD;
                    }
                } else {
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                // A low half with no high half before it becomes the replacement character; the
                // read goes on instead of failing.
                cp = 0xFFFD;
            }
            detail::appendUtf8(out, cp);
            break;
        }
        default:
            fail("json: invalid escape at offset " + std::to_string(pos_ - 1));
            return false;
        }
    }
    fail("json: unexpected end of input in string");
    return false;
}

inline bool JsonReader::beginObject() { return expect('{'); }
inline bool JsonReader::beginArray() { return expect('['); }

inline bool JsonReader::nextKey(bool& first, std::string& key) {
    std::string_view view;
    if (!nextKeyView(first, view, key)) return false;
    // key doubles as the scratch buffer, so a key with escapes is already in place and view points
    // at it. Only a key viewed in the input needs the copy.
    if (view.data() != key.data()) key.assign(view);
    return true;
}

// A true answer leaves the cursor behind the colon, ready for the value. first only decides
// whether a comma is due, and it is cleared before the key is read.
inline bool JsonReader::nextKeyView(bool& first, std::string_view& key, std::string& scratch) {
    if (failed()) return false;
    skipWs();
    if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return false;
    }
    if (!first && !expect(',')) return false;
    first = false;
    if (!readStringView(key, scratch)) return false;
    return expect(':');
}

inline bool JsonReader::nextElement(bool& first) {
    if (failed()) return false;
    skipWs();
    if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return false;
    }
    if (!first && !expect(',')) return false;
    first = false;
    skipWs();
    // Without this test, "[1," would answer true with nothing left to read.
    if (pos_ >= s_.size()) {
        fail("json: unexpected end of input");
        return false;
    }
    return true;
}

inline bool JsonReader::skipDepth(int depth) {
    // Each nested container adds one more call, so this bound limits the stack that deeply nested
    // input can take up.
    if (depth > 512) {
        fail("json: nesting too deep");
        return false;
    }
    switch (peek()) {
    case JsonKind::Null: return readNull();
    // The result is dropped; the read serves to check the literal and to move the cursor past it.
    case JsonKind::Bool: { bool b; return readBool(b); }
    case JsonKind::Number: { JsonNumber n; return readNumber(n); }
    case JsonKind::String: {
        // Skip without building the text.
        ++pos_;
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '"') { ++pos_; return true; }
            if (static_cast<unsigned char>(c) < 0x20) break;
            pos_ += (c == '\\') ? 2 : 1;
        }
        fail("json: unexpected end of input in string");
        return false;
    }
    case JsonKind::Object: {
        // peek has just stopped on this brace, so the call cannot fail and its result is not
        // needed.
        beginObject();
        bool first = true;
        std::string key;
        while (nextKey(first, key))
            if (!skipDepth(depth + 1)) return false;
        return !failed();
    }
    case JsonKind::Array: {
        beginArray();
        bool first = true;
        while (nextElement(first))
            if (!skipDepth(depth + 1)) return false;
        return !failed();
    }
    case JsonKind::End: fail("json: unexpected end of input"); return false;
    case JsonKind::Invalid: break;
    }
    if (!failed()) fail("json: invalid character at offset " + std::to_string(pos_));
    return false;
}

inline bool JsonReader::skipValue() { return skipDepth(0); }

// The text keeps its inner white space, brackets and quotes: [1, 2] comes back as those six
// characters. out is left alone when the value is malformed.
inline bool JsonReader::rawValue(std::string_view& out) {
    skipWs();
    std::size_t start = pos_;
    if (!skipValue()) return false;
    out = s_.substr(start, pos_ - start);
    return true;
}

}  // namespace telvik::driver::codec
