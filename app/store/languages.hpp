// The back end's texts in the UI language, read from the language files
// <data folder>/resources/app/res/lang/zqvui_<code>.zqvl.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace telvik::app::store {

// The language file of a code; absent when the code cannot be part of a file name (it
// holds a path separator or a NUL).
std::optional<std::filesystem::path> getMultLangFile(const std::filesystem::path& dataFolder, std::string_view code);

// Looks `key` up in the language file of `language`. The file is read whole (a few MiB
// at most; a file that cannot be read has no entries). Lines end at LF with one CR before
// it removed; a line of more than 65536 bytes with its line end ends the search; only lines
// with exactly one "=" are entries; key and value are trimmed; the first line whose key
// equals `key` exactly wins. Empty when the file or the key is missing.
std::string getMultLang(const std::filesystem::path& dataFolder, std::string_view language, std::string_view key);
// The same in a given language file (used by getMultLang).
std::string lookupLangFile(const std::filesystem::path& file, std::string_view key);

// The back end's texts in the current UI language, by key.
using Texts = std::function<std::string(std::string_view key)>;

}  // namespace telvik::app::store
