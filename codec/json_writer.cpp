/*
 * Appends JSON numbers and quoted strings to the writer's output buffer. Strings are scanned left
 * to right: runs of plain ASCII are copied whole, multi-byte sequences are checked before they are
 * copied, and the rest is escaped. The result is valid UTF-8 even for broken input, and holds no
 * raw angle bracket or ampersand, so it can stand inside a page's script.
 */
#include "codec/json_writer.hpp"

#include <charconv>

namespace telvik::codec {

void JsonWriter::number(std::uint64_t v) {
    // The longest 64-bit values, signed or unsigned, take 20 characters, so the conversion cannot
    // run out of room and its error code needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void JsonWriter::number(std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        // The bounds test comes first, so a sequence cut off by the end of the text counts as
        // invalid and is not read past.
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (c < 0x80) return 1;
    // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the final
    // 0, as do stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        auto c1 = static_cast<unsigned char>(s[i + 1]);
        // Below 0x90 the sequence is overlong; after 0xF4, 0x90 and up would lie beyond U+10FFFF.
        if (c == 0xF0 && c1 < 0x90) return 0;
        if (c == 0xF4 && c1 >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Printable ASCII that a JSON string (and a page's script around it) takes as it is.
constexpr bool plainInString(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

}  // namespace

void JsonWriter::string(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out_.reserve(out_.size() + s.size() + 2);
    out_.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        // Plain characters go over in one piece: names and most texts are nothing else.
        std::size_t plain = i;
        while (plain < s.size() && plainInString(static_cast<unsigned char>(s[plain]))) ++plain;
        if (plain > i) {
            out_.append(s.data() + i, plain - i);
            i = plain;
            continue;
        }
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t n = utf8Length(s, i);
            if (n == 0) {
                // Only one byte is skipped, so reading resumes at the very next one and a valid
                // character after the bad byte survives. A cut-off E2 80 therefore gives two
                // replacement marks.
                out_.append("\\ufffd");
                ++i;
                continue;
            }
            // U+2028 and U+2029 end lines in JavaScript source.
            if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
                // The mask above drops the lowest bit, so it lets through just the last bytes 0xA8
                // and 0xA9, told apart here.
                out_.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
            } else {
                out_.append(s.substr(i, n));
            }
            i += n;
            continue;
        }
        switch (c) {
        case '"': out_.append("\\\""); break;
        case '\\': out_.append("\\\\"); break;
        case '\n': out_.append("\\n"); break;
        case '\r': out_.append("\\r"); break;
        case '\t': out_.append("\\t"); break;
        case '<': case '>': case '&':
        default:
            if (c < 0x20 || c == '<' || c == '>' || c == '&') {
                out_.append("\\u00");
                out_.push_back(hex[c >> 4]);
                out_.push_back(hex[c & 15]);
            } else {
                out_.push_back(static_cast<char>(c));
            }
        }
        ++i;
    }
    out_.push_back('"');
}

std::string quote(std::string_view s) {
    JsonWriter w;
    w.string(s);
    return w.take();
}

}  // namespace telvik::codec
