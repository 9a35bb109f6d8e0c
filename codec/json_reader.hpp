// The reading side of the codec over simdjson's On-Demand parser: pooled parsers with their
// padded buffers, the nesting limit, and the strict integer literal that the record
// decoder needs (simdjson leaves the grammar of skipped or raw numbers unchecked).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace telvik::codec {

namespace ondemand = simdjson::ondemand;

// Deeper values are refused wherever JSON is read: none of our files or messages comes
// near it, and a hostile text of a hundred thousand brackets must not reach any recursion.
inline constexpr std::size_t kMaxNesting = 64;

// A text opened for reading. The document reads from this thread's padded copy of the text,
// so only one JsonText may be open per thread at a time.
class JsonText {
public:
    explicit JsonText(std::string_view text);
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;
    ~JsonText();

    // The document, or the failure text when the text cannot be opened.
    simdjson::error_code open(ondemand::document& doc);
    // The original text from position p of the padded copy (p from the document) to end.
    std::string_view from(const char* p) const { return text_.substr(static_cast<std::size_t>(p - base_)); }
    std::string_view slice(const char* b, const char* e) const {
        return text_.substr(static_cast<std::size_t>(b - base_), static_cast<std::size_t>(e - b));
    }
    // True when nothing but white space follows p.
    bool onlySpaceAfter(const char* p) const;

    struct Reader;

private:
    std::string_view text_;
    const char* base_ = nullptr;
    std::unique_ptr<Reader> reader_;  // taken from the shared pool in open(), given back at the end
};

std::string errorText(simdjson::error_code e);

const char* kindName(ondemand::json_type k);

// A number literal as written; valid is false when it breaks the JSON number grammar.
struct JsonNumber {
    bool valid = false;
    bool integer = false;  // no fraction and no exponent
    bool negative = false;
    bool fits = false;     // the magnitude fits 64 bits
    std::uint64_t magnitude = 0;
    std::string_view text;  // without trailing white space
};
JsonNumber readNumber(std::string_view token);

}  // namespace telvik::codec
