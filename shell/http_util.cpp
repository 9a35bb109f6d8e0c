/*
 * Turns untrusted request text into values the shell can act on: a split target, a file inside the
 * page folder, a cookie or a content type. The functions keep no state between calls and report
 * bad input through an absent result. percentDecode serves both parseTarget, where a plus means a
 * space, and resolvePagePath, where it stays a plus.
 */
#include "shell/http_util.hpp"

#include <vector>

namespace telvik::shell::http {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Two digits must follow: "%4" is refused, while "%41" gives 4 * 16 + 1 = 65, the
            // letter A.
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            char d = static_cast<char>(hi * 16 + lo);
            // A NUL would end the name early in system calls that take C strings, so the checked
            // path and the opened one could differ.
            if (d == '\0') return std::nullopt;
            out.push_back(d);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else if (c == '\0') {
            return std::nullopt;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// For /a.html?window=main&x the path is /a.html and the query holds window=main and x with an
// empty value. A pair that does not decode, or has an empty key, is skipped without failing the
// rest.
Target parseTarget(std::string_view target) {
    Target t;
    std::size_t q = target.find('?');
    t.path = std::string(target.substr(0, q));
    if (q == std::string_view::npos) return t;
    std::string_view rest = target.substr(q + 1);
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    while (!rest.empty()) {
        std::size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        std::size_t eq = pair.find('=');
        auto key = percentDecode(pair.substr(0, eq), true);
        auto value = eq == std::string_view::npos ? std::optional<std::string>("") : percentDecode(pair.substr(eq + 1), true);
        // emplace keeps the first value when a key is repeated.
        if (key && value && !key->empty()) t.query.emplace(*key, *value);
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return t;
}

std::optional<std::filesystem::path> resolvePagePath(const std::filesystem::path& root, std::string_view encodedPath,
                                                     std::string& why) {
    // Decoding comes before the checks, so %2e%2e is caught as "..". It happens once: %252e
    // becomes the literal text %2e.
    auto decoded = percentDecode(encodedPath);
    if (!decoded || decoded->empty() || decoded->front() != '/') {
        why = "malformed path";
        return std::nullopt;
    }
    std::string_view rel(*decoded);
    rel.remove_prefix(1);
    // Appending an absolute path with the / operator would replace the base folder, so a second
    // leading slash is refused.
    if (rel.empty() || rel.front() == '/') {
        why = "absolute path";
        return std::nullopt;
    }
    if (rel.find('\\') != std::string_view::npos || rel.find(':') != std::string_view::npos) {
        why = "malformed path";
        return std::nullopt;
    }
    std::filesystem::path relative;
    while (!rel.empty()) {
        std::size_t slash = rel.find('/');
        std::string_view seg = rel.substr(0, slash);
        if (seg == "..") {
            why = "path leaves the page folder";
            return std::nullopt;
        }
        // An empty segment between slashes, as in /a//b, is refused; one trailing slash is not,
        // since /a/ leaves nothing after it and the loop ends.
        if (seg.empty() && slash != std::string_view::npos) {
            why = "malformed path";
            return std::nullopt;
        }
        if (!seg.empty() && seg != ".") relative /= std::string(seg);
        if (slash == std::string_view::npos) break;
        rel = rel.substr(slash + 1);
    }
    std::error_code ec;
    // Both paths are made canonical, with links resolved, so that they can be compared. canonical
    // also fails for a file that does not exist, which gives "not found" below.
    std::filesystem::path base = std::filesystem::canonical(root, ec);
    if (ec) {
        why = "no page folder";
        return std::nullopt;
    }
    std::filesystem::path full = std::filesystem::canonical(base / relative, ec);
    if (ec) {
        why = "not found";
        return std::nullopt;
    }
    // A link inside the folder must not lead out of it.
    auto b = base.begin();
    auto f = full.begin();
    // Comparing whole components keeps /srv/app2 from passing as inside /srv/app, which a plain
    // text prefix test would allow.
    for (; b != base.end(); ++b, ++f) {
        if (f == full.end() || *b != *f) {
            why = "path leaves the page folder";
            return std::nullopt;
        }
    }
    // Folders end here too, so no directory is ever listed or served.
    if (!std::filesystem::is_regular_file(full, ec)) {
        why = "not found";
        return std::nullopt;
    }
    return full;
}

// The first cookie with the name wins, and names are compared with case. In a=1; t="x" the value
// of t is x, without its quotes; a piece without an equals sign is passed over.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        std::size_t semi = header.find(';');
        std::string_view pair = trim(header.substr(0, semi));
        std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) {
            std::string_view v = trim(pair.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
        if (semi == std::string_view::npos) break;
        header = header.substr(semi + 1);
    }
    return std::nullopt;
}

// The views point at string literals, so they stay valid after the call. Only ASCII letters are
// lowered, whatever the locale: A.PNG gives image/png, and an unknown or absent extension gives
// the generic binary type.
std::string_view contentType(const std::filesystem::path& file) {
    static const std::map<std::string, std::string_view> types = {
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"}, {".json", "application/json"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".svg", "image/svg+xml"}, {".ico", "image/x-icon"}, {".webp", "image/webp"},
        {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"}, {".otf", "font/otf"},
        {".txt", "text/plain; charset=utf-8"}, {".zqvl", "text/plain; charset=utf-8"},
        {".map", "application/json"}, {".wasm", "application/wasm"},
    };
    std::string ext = file.extension().string();
    for (auto& c : ext) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto it = types.find(ext);
    return it == types.end() ? std::string_view("application/octet-stream") : it->second;
}

}  // namespace telvik::shell::http
