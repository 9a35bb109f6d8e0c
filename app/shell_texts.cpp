#include "app/shell_texts.hpp"

#include <array>

namespace telvik::app {

namespace {

struct Translation {
    std::string_view language;
    std::string_view text;
    std::string_view translated;
};

constexpr std::array kTranslations{
    Translation{"zh", "Open", "打开"},
    Translation{"zh", "Save", "保存"},
};

}  // namespace

std::string shellText(std::string_view language, std::string_view text) {
    // "zh-CN" and "zh" read the same table, as the pages' language files do.
    const std::string_view base = language.substr(0, language.find_first_of("-_"));
    for (const auto& t : kTranslations)
        if (t.language == base && t.text == text) return std::string(t.translated);
    return std::string(text);
}

}  // namespace telvik::app
