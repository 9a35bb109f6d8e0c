#include "codec/json_reader.hpp"

#include <cstring>
#include <mutex>
#include <vector>

namespace telvik::codec {

// simdjson reads up to SIMDJSON_PADDING bytes past the text; the copy provides them. The
// parser keeps its buffers between texts, so a reused reader decodes without allocating again.
struct JsonText::Reader {
    ondemand::parser parser;
    std::string padded;
};

namespace {

constexpr std::size_t kPoolKept = 16;  // readers kept for reuse; more at once are freed after use

// Readers not in use. A pool instead of one reader per thread: nothing then depends on
// destructors run as a thread ends, which MinGW's thread-local storage does not run soundly.
// Never destroyed, so a decode in a static destructor at exit still finds it.
struct ReaderPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<JsonText::Reader>> free;
};

ReaderPool& pool() {
    static ReaderPool* p = new ReaderPool;
    return *p;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

JsonText::JsonText(std::string_view text) : text_(text) {}

JsonText::~JsonText() {
    if (!reader_) return;
    ReaderPool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.free.size() < kPoolKept) p.free.push_back(std::move(reader_));
}

simdjson::error_code JsonText::open(ondemand::document& doc) {
    if (!reader_) {
        ReaderPool& p = pool();
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            if (!p.free.empty()) {
                reader_ = std::move(p.free.back());
                p.free.pop_back();
            }
        }
        if (!reader_) reader_ = std::make_unique<Reader>();
    }
    reader_->padded.assign(text_);
    reader_->padded.append(simdjson::SIMDJSON_PADDING, '\0');
    base_ = reader_->padded.data();
    return reader_->parser.iterate(reader_->padded.data(), text_.size(), reader_->padded.size()).get(doc);
}

bool JsonText::onlySpaceAfter(const char* p) const {
    // p becomes an offset into the original text, so the scan ends before the zero padding, which
    // would not count as space.
    for (std::size_t i = static_cast<std::size_t>(p - base_); i < text_.size(); ++i)
        if (!isSpace(text_[i])) return false;
    return true;
}

std::string errorText(simdjson::error_code e) {
    switch (e) {
    case simdjson::EMPTY: return "json: unexpected end of JSON input";
    case simdjson::DEPTH_ERROR: return "json: nesting too deep";
    case simdjson::TRAILING_CONTENT: return "json: invalid character after top-level value";
    default: return std::string("json: ") + simdjson::error_message(e);
    }
}

const char* kindName(ondemand::json_type k) {
    switch (k) {
    case ondemand::json_type::null: return "null";
    case ondemand::json_type::boolean: return "bool";
    case ondemand::json_type::number: return "number";
    case ondemand::json_type::string: return "string";
    case ondemand::json_type::object: return "object";
    case ondemand::json_type::array: return "array";
    }
    return "invalid character";
}

JsonNumber readNumber(std::string_view token) {
    while (!token.empty() && isSpace(token.back())) token.remove_suffix(1);
    JsonNumber out;
    out.text = token;
    std::size_t i = 0;
    const std::size_t n = token.size();
    auto digit = [&](std::size_t p) { return p < n && token[p] >= '0' && token[p] <= '9'; };
    if (i < n && token[i] == '-') {
        out.negative = true;
        ++i;
    }
    if (!digit(i)) return out;
    out.integer = true;
    out.fits = true;
    if (token[i] == '0') {
        ++i;
    } else {
        while (digit(i)) {
            auto d = static_cast<unsigned>(token[i] - '0');
            // Tests before multiplying, so nothing wraps: after 1844674407370955161 a 5 still fits
            // (the largest 64-bit value), a 6 does not. The scan goes on after an overflow because
            // the rest of the grammar still has to be checked.
            if (out.magnitude > (UINT64_MAX - d) / 10) out.fits = false;
            else out.magnitude = out.magnitude * 10 + d;
            ++i;
        }
    }
    if (i < n && token[i] == '.') {
        out.integer = false;
        ++i;
        if (!digit(i)) return out;
        while (digit(i)) ++i;
    }
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        out.integer = false;
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
        if (!digit(i)) return out;
        while (digit(i)) ++i;
    }
    // Leftover characters make the literal invalid: "01" stops after the zero with i = 1 and n =
    // 2. The integer and fits flags may already be true then, so callers must test valid first.
    out.valid = i == n;
    return out;
}

}  // namespace telvik::codec
