/*
 * Turns message keys into text by scanning "key = text" lines in the built-in language files. The
 * constructor loads the files once and nothing changes them afterwards, so each call works on the
 * same text. A message is looked up first, and only then are its placeholders filled, in a single
 * pass.
 */
#include "ctl/texts.hpp"

#include <cstdlib>
#include <map>

#include "app/assets.hpp"
#include "app/terminal/terminal_gate.hpp"

namespace telvik::ctl {

namespace {

std::string languageFile(const std::string& code) {
    auto r = app::Asset("resources/app/res/lang/zqvui_" + code + ".zqvl");
    return r.ok() ? r.value : std::string();
}

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::string Texts::languageFromEnvironment() {
    // The first variable that is set and not empty decides alone: LC_ALL=C with LANG=zh_CN gives
    // "en".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        return std::string_view(v).substr(0, 2) == "zh" ? "zh" : "en";
    }
    return "en";
}

Texts::Texts(std::string language) : language_(std::move(language)) {
    english_ = languageFile("en");
    // Left empty for English, so a call goes straight to english_ instead of searching the same
    // text twice.
    own_ = language_ == "en" ? std::string() : languageFile(language_);
}

std::string Texts::lookup(const std::string& file, std::string_view key) const {
    std::size_t at = 0;
    while (at < file.size()) {
        std::size_t end = file.find('\n', at);
        if (end == std::string::npos) end = file.size();
        std::string_view line(file.data() + at, end - at);
        at = end + 1;
        auto eq = line.find('=');
        // Only lines with exactly one '=' count, so a text that itself contains '=' is never
        // found.
        if (eq == std::string_view::npos || line.find('=', eq + 1) != std::string_view::npos) continue;
        if (trim(line.substr(0, eq)) == key) return trim(line.substr(eq + 1));
    }
    return {};
}

std::string Texts::operator()(std::string_view key, const std::vector<std::string>& args) const {
    std::string t = own_.empty() ? std::string() : lookup(own_, key);
    if (t.empty()) t = lookup(english_, key);
    if (t.empty()) t = std::string(key);
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // With the text "%1 of %2" and the single argument "3" the result is "3 of ". Inserted
        // arguments are not scanned again, and "%0" or a final '%' is copied as it stands.
        if (t[i] == '%' && i + 1 < t.size() && t[i + 1] >= '1' && t[i + 1] <= '9') {
            std::size_t n = static_cast<std::size_t>(t[i + 1] - '1');
            if (n < args.size()) out += args[n];
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

std::string Texts::failure(const std::string& english) const {
    // The back end's failure texts that have a key of their own.
    static const std::map<std::string, std::string_view> keys = {
        {app::terminal::kErrUpgradeUnderWay, "ctl_upgrade_under_way"},
    };
    // Only the whole text matches.
    auto it = keys.find(english);
    return it == keys.end() ? english : (*this)(it->second);
}

}  // namespace telvik::ctl
