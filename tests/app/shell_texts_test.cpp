// The shell's own words (the file dialogs' default titles) follow the UI language.
#include <gtest/gtest.h>

#include "app/shell_texts.hpp"

namespace telvik::app {
namespace {

TEST(ShellTexts, DialogTitlesFollowTheLanguage) {
    struct Case {
        const char* language;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"zh", "Open", "打开"},         {"zh", "Save", "保存"},
        {"zh-CN", "Save", "保存"},      {"en", "Open", "Open"},
        {"", "Save", "Save"},           {"zh", "Key Profile Files", "Key Profile Files"},  // a page's own title stays
        {"fr", "Open", "Open"},
    };
    for (const auto& c : cases) EXPECT_EQ(shellText(c.language, c.text), c.expected) << c.language << " " << c.text;
}

}  // namespace
}  // namespace telvik::app
