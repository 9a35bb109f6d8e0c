// A pull parser over JSON text: the record codec decodes straight into records with it,
// so no document tree is built for a payload. Never reads past the end of its input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvik::driver::codec {

enum class JsonKind { Null, Bool, Number, String, Object, Array, End, Invalid };

const char* kindName(JsonKind k);

// A number as written: whether it is an integer literal, and its value when it fits 64 bits.
struct JsonNumber {
    bool integer = false;   // no fraction and no exponent
    bool negative = false;
    bool fits = false;      // the magnitude fits the 64-bit value below
    std::uint64_t magnitude = 0;
    std::string_view text;
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // Kind of the next value (skips white space). End when only white space remains.
    JsonKind peek();

    bool readNull();
    bool readBool(bool& out);
    bool readNumber(JsonNumber& out);
    bool readString(std::string& out);

    // Objects: call beginObject, then nextKey until it returns false (the closing brace
    // was consumed, or an error occurred: check failed()). `first` starts true.
    bool beginObject();
    bool nextKey(bool& first, std::string& key);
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
    void fail(std::string msg);
    std::size_t offset() const { return pos_; }

private:
    void skipWs();
    bool expect(char c);
    bool skipDepth(int depth);

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace telvik::driver::codec
