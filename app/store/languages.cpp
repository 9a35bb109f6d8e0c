#include "app/store/languages.hpp"

#include "app/store/record_file.hpp"

namespace telvik::app::store {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxLine = 65536;  // bytes of one line with its line end

// Length of the UTF-8 white space character at s[i], 0 when there is none. White space is
// that of Unicode: ASCII space, tab, LF, VT, FF, CR, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
std::size_t spaceAt(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

// Length of the white space character that ends at s[end-1], 0 when there is none.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
    for (std::size_t n = 1; n <= 3 && n <= end; ++n)
        if (spaceAt(s, end - n) == n) return n;
    return 0;
}

std::string_view trim(std::string_view s) {
    std::size_t a = 0, e = s.size();
    while (a < e) {
        std::size_t n = spaceAt(s, a);
        if (n == 0) break;
        a += n;
    }
    while (e > a) {
        std::size_t n = spaceBefore(s.substr(0, e), e);
        if (n == 0) break;
        e -= n;
    }
    return s.substr(a, e - a);
}

}  // namespace

std::optional<fs::path> getMultLangFile(const fs::path& dataFolder, std::string_view code) {
    if (code.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return std::nullopt;
    return dataFolder / "resources" / "app" / "res" / "lang" / ("zqvui_" + std::string(code) + ".zqvl");
}

std::string lookupLangFile(const fs::path& file, std::string_view key) {
    std::string text;
    if (!readText(file, FileKind::Language, text).empty()) return {};
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        bool ended = nl != std::string_view::npos;
        std::size_t length = ended ? nl + 1 : rest.size();
        if (length > kMaxLine) return {};
        std::string_view l = rest.substr(0, ended ? nl : length);
        rest.remove_prefix(length);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        std::size_t eq = l.find('=');
        if (eq != std::string_view::npos && l.find('=', eq + 1) == std::string_view::npos) {
            if (trim(l.substr(0, eq)) == key) return std::string(trim(l.substr(eq + 1)));
        }
    }
    return {};
}

std::string getMultLang(const fs::path& dataFolder, std::string_view language, std::string_view key) {
    auto file = getMultLangFile(dataFolder, language);
    if (!file) return {};
    return lookupLangFile(*file, key);
}

}  // namespace telvik::app::store
