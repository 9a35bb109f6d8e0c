// The few words the shell shows on its own (the default titles of the native open and save
// dialogs, which the pages ask for as "Open" and "Save"), in the UI language. The language
// files carry the pages' and the tray's texts only, so these live here.
#pragma once

#include <string>
#include <string_view>

namespace telvik::app {

// `text` in `language` ("en", "zh"); the text itself where there is no translation.
std::string shellText(std::string_view language, std::string_view text);

}  // namespace telvik::app
