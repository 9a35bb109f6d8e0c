/*
 * Reads JSON text token by token, with one cursor, pos_, that the calls share. A caller asks peek
 * for the kind of the next value and makes the matching read call, or opens a container and loops
 * on its next call, consuming one value per round. The first error is stored in error_; from then
 * on peek and the next calls refuse to go on, which ends the caller's loop. Skipping a value runs
 * recursively on the same calls and drops the results.
 */
#include "driver/codec/json_reader.hpp"

namespace telvik::driver::codec {

const char* kindName(JsonKind k) {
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

// Keeps the first message, since later ones are often consequences of it. The message must not be
// empty, because failed() only tests whether error_ holds text.
void JsonReader::fail(std::string msg) {
    if (error_.empty()) error_ = std::move(msg);
}

void JsonReader::skipWs() {
    while (pos_ < s_.size()) {
        char c = s_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
}

// Decides by one character and consumes only white space, so "tx" is answered with Bool and it is
// readBool that refuses it.
JsonKind JsonReader::peek() {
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

bool JsonReader::expect(char c) {
    skipWs();
    if (pos_ < s_.size() && s_[pos_] == c) {
        ++pos_;
        return true;
    }
    if (pos_ >= s_.size()) fail("json: unexpected end of input");
    else fail("json: invalid character '" + std::string(1, s_[pos_]) + "' at offset " + std::to_string(pos_));
    return false;
}

bool JsonReader::atEnd() {
    skipWs();
    return pos_ >= s_.size();
}

bool JsonReader::readNull() {
    skipWs();
    // substr clips at the end of the text, so a cut-off "nul" compares unequal and fails like any
    // other wrong literal.
    if (s_.substr(pos_, 4) == "null") {
        pos_ += 4;
        return true;
    }
    fail("json: invalid literal at offset " + std::to_string(pos_));
    return false;
}

bool JsonReader::readBool(bool& out) {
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

bool JsonReader::readNumber(JsonNumber& out) {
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
    // A leading zero ends the integer part: of "07" only the 0 is read, and the 7 stays at the
    // cursor, where a following expect refuses it.
    if (s_[pos_] == '0') {
        ++pos_;
    } else {
        while (digit(pos_)) {
            unsigned d = static_cast<unsigned>(s_[pos_] - '0');
            // Tested before multiplying, so the value never wraps. With magnitude
            // 1844674407370955161, a digit 5 gives exactly UINT64_MAX, while a 6 clears fits. The
            // scan still goes on, so that text covers the whole number.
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

namespace {

// The lead byte takes the top bits and each following byte six more: U+20AC becomes E2 82 AC.
// Surrogates must be combined or replaced before the call, as readString does.
void appendUtf8(std::string& out, std::uint32_t cp) {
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

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool JsonReader::readString(std::string& out) {
    skipWs();
    out.clear();
    if (pos_ >= s_.size() || s_[pos_] != '"') {
        fail("json: expected string at offset " + std::to_string(pos_));
        return false;
    }
    ++pos_;
    // Moves the cursor only when all four digits are good, so after a failure pos_ still points at
    // the first digit.
    auto hex4 = [&](std::uint32_t& v) {
        if (pos_ + 4 > s_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hexValue(s_[pos_ + i]);
            if (h < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(h);
        }
        pos_ += 4;
        return true;
    };
    while (pos_ < s_.size()) {
        // Copy the run of plain characters in one go.
        std::size_t run = pos_;
        // The cast matters where char is signed: without it, bytes from 0x80 up would compare as
        // negative and pass for control characters.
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
                cp = 0xFFFD;
            }
            appendUtf8(out, cp);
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

bool JsonReader::beginObject() { return expect('{'); }
bool JsonReader::beginArray() { return expect('['); }

bool JsonReader::nextKey(bool& first, std::string& key) {
    if (failed()) return false;
    skipWs();
    // The closing brace is tested before the comma, so {} and a filled object end the same way.
    // After a comma a key is required, so {"a":1,} fails in readString at the brace.
    if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return false;
    }
    if (!first && !expect(',')) return false;
    first = false;
    if (!readString(key)) return false;
    return expect(':');
}

bool JsonReader::nextElement(bool& first) {
    if (failed()) return false;
    skipWs();
    if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return false;
    }
    if (!first && !expect(',')) return false;
    first = false;
    // Only the end of input is checked after the comma. For [1,] the answer is true with the
    // cursor on the bracket, and the value read that follows fails there.
    skipWs();
    if (pos_ >= s_.size()) {
        fail("json: unexpected end of input");
        return false;
    }
    return true;
}

bool JsonReader::skipDepth(int depth) {
    // The outermost value has depth 0, so 513 nested containers pass and a 514th fails.
    if (depth > 512) {
        fail("json: nesting too deep");
        return false;
    }
    switch (peek()) {
    case JsonKind::Null: return readNull();
    case JsonKind::Bool: { bool b; return readBool(b); }
    case JsonKind::Number: { JsonNumber n; return readNumber(n); }
    case JsonKind::String: {
        // Skip without building the text.
        ++pos_;
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '"') { ++pos_; return true; }
            if (static_cast<unsigned char>(c) < 0x20) break;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            pos_ += (c == '\\') ? 2 : 1;
        }
        fail("json: unexpected end of input in string");
        return false;
    }
    case JsonKind::Object: {
        beginObject();
        bool first = true;
        std::string key;
        while (nextKey(first, key))
            if (!skipDepth(depth + 1)) return false;
        // nextKey returns false for the closing brace and for an error alike; failed() tells them
        // apart.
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

bool JsonReader::skipValue() { return skipDepth(0); }

bool JsonReader::rawValue(std::string_view& out) {
    // Moves to the value before start is taken, so that the returned text has no leading white
    // space.
    skipWs();
    std::size_t start = pos_;
    if (!skipValue()) return false;
    out = s_.substr(start, pos_ - start);
    return true;
}

}  // namespace telvik::driver::codec
