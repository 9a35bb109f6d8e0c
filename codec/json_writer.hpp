// Compact JSON text writer used by the record codec and by every place that sends JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvik::codec {

class JsonWriter {
public:
    std::string& out() { return out_; }
    std::string take() { return std::move(out_); }

    void raw(std::string_view s) { out_.append(s); }
    void null() { out_.append("null"); }
    void boolean(bool b) { out_.append(b ? "true" : "false"); }
    void number(std::uint64_t v);
    void number(std::int64_t v);
    // Writes a JSON string. Invalid UTF-8 becomes U+FFFD; <, > and & are escaped so the
    // text can be embedded in a page unchanged.
    void string(std::string_view s);

private:
    std::string out_;
};

// Convenience: one JSON string literal.
std::string quote(std::string_view s);

}  // namespace telvik::codec
