// The macro library: <data folder>/accounts/0/macros/<category>/<name>, one compact JSON
// Macrofile per macro. Category and macro names are single path elements: an empty name,
// ".", "..", or a name holding "/", "\" or a NUL is refused before the file system is
// touched; a new name also has at most kMaxMacroNameLength characters and no leading dot.
// Failure texts reach the user, so every one is a translated text (`text` looks a language
// key up; empty without a translation) that names no path and no system message; those go
// to the log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/languages.hpp"
#include "driver/records.hpp"

namespace telvik::app::store {

// Success, or a failure with its text (which may be empty).
struct MacroStatus {
    bool ok = true;
    std::string error;
    static MacroStatus failure(std::string text) { return {false, std::move(text)}; }
};

// Longest name a new category or macro may have, in characters: the lists show it whole.
inline constexpr std::size_t kMaxMacroNameLength = 64;

// Whether `name` may be a category or macro name.
bool isValidMacroName(std::string_view name);
// Whether a new category or macro may be given `name` (shorter, and never a hidden name).
bool isValidNewMacroName(std::string_view name);

// <dataFolder>/accounts/0/macros
std::filesystem::path getMacroDir(const std::filesystem::path& dataFolder);

// Category folders, sorted byte-wise, hidden names left out; empty when the library cannot be read.
std::vector<std::string> getMacroCategorys(const std::filesystem::path& dataFolder);
// Creates the category (and the library folder); `text` translates the "exists" failure.
MacroStatus addMacroCategory(const std::filesystem::path& dataFolder, std::string_view category, const Texts& text);
// Deletes the category with its macros.
MacroStatus delMacroCategory(const std::filesystem::path& dataFolder, std::string_view category, const Texts& text);
// Macro files of a category, sorted byte-wise, hidden names left out (a save in
// progress or its leftover); empty when it cannot be read.
std::vector<std::string> getMacros(const std::filesystem::path& dataFolder, std::string_view category);
// Creates an empty macro file in an existing category.
MacroStatus addMacro(const std::filesystem::path& dataFolder, std::string_view category, std::string_view name,
                     const Texts& text);
MacroStatus delMacro(const std::filesystem::path& dataFolder, std::string_view category, std::string_view name,
                     const Texts& text);
// Absent when the file is missing, not a regular file, larger than a few MiB, empty or
// not valid JSON.
std::optional<driver::Macrofile> readMacro(const std::filesystem::path& dataFolder, std::string_view category,
                                           std::string_view name);
// Replaces an existing macro's file with Version 1, Name = name and the given steps.
MacroStatus saveMacro(const std::filesystem::path& dataFolder, std::string_view category, std::string_view name,
                      const driver::Macrofile& macro, const Texts& text);
// A macro file anywhere, only when valid JSON with Version 1.
std::optional<driver::Macrofile> importMacro(const std::filesystem::path& file);
// Writes a macro file (Version 1, Name = name) to `file`.
MacroStatus exportMacro(std::string_view name, const driver::Macrofile& macro, const std::filesystem::path& file,
                        const Texts& text);

}  // namespace telvik::app::store
