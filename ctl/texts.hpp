// telvikctl's messages in the user's language (LC_ALL, LC_MESSAGES, LANG: Chinese for zh,
// else English), from the program's own language files as built into it, so they read the
// same before any instance has written its files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telvik::ctl {

class Texts {
public:
    // The language the environment asks for: "zh" or "en".
    static std::string languageFromEnvironment();
    explicit Texts(std::string language);

    const std::string& language() const { return language_; }
    // The text of `key` with %1, %2, ... replaced by args; the English text where the
    // language has none; the key itself where neither has it.
    std::string operator()(std::string_view key, const std::vector<std::string>& args = {}) const;
    // A reply's failure text (the back end's texts are English) in the user's language where
    // a key carries it, else as it came.
    std::string failure(const std::string& english) const;

private:
    std::string lookup(const std::string& file, std::string_view key) const;
    std::string language_;
    std::string own_, english_;  // the language files' text
};

}  // namespace telvik::ctl
