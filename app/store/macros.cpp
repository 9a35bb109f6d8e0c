/*
 * Manages a two-level macro library on disk, where folders are categories and the files in them
 * are macros. Functions that take a category check it before building a path from it, then turn
 * file system errors into a MacroStatus text or an empty result. A macro starts as an empty file
 * from addMacro, and saveMacro then replaces it with a record, so adding must come before saving.
 * No state is held in memory: each call looks at the disk again.
 */
#include "app/store/macros.hpp"

#include <algorithm>
#include <system_error>

#include "app/store/leftovers.hpp"
#include "app/store/record_file.hpp"

namespace telvik::app::store {

namespace fs = std::filesystem;

namespace {

std::string fsError(const char* op, const fs::path& p, const std::error_code& ec) {
    return std::string(op) + " " + p.string() + ": " + ec.message();
}

std::string invalidName(const char* what, std::string_view name) {
    return std::string("invalid ") + what + " name \"" + std::string(name) + "\"";
}

// Failure text of a stat that did not find the path (or could not look).
std::string missing(const fs::path& p) {
    std::error_code ec;
    // status follows links, so a link whose target is gone counts as missing.
    auto st = fs::status(p, ec);
    // A path that is not there can show up in the file type alone with ec clear; setting the error
    // gives that case a message too.
    if (!ec && !fs::exists(st)) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!ec) return {};
    return fsError("stat", p, ec);
}

// The entries of `dir` of one kind, sorted byte-wise, without hidden names (a save in
// progress); empty when unreadable.
std::vector<std::string> list(const fs::path& dir, bool folders) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return {};
    for (; it != end; it.increment(ec)) {
        if (ec) return {};
        std::string name = it->path().filename().string();
        if (isHiddenName(name)) continue;
        std::error_code kindEc;
        bool isFolder = it->is_directory(kindEc);
        // An entry whose kind cannot be determined is left out instead of failing the whole list.
        if (kindEc) continue;
        if (folders ? isFolder : it->is_regular_file(kindEc)) names.push_back(std::move(name));
    }
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<driver::Macrofile> decode(const fs::path& file) {
    return readRecord<driver::Macrofile>(file, FileKind::Macro);
}

// The stored form: Version 1, this name, the steps as sent.
driver::Macrofile stored(std::string_view name, const driver::Macrofile& macro) {
    // Name follows the argument, not the record: a macro whose Name is "a", saved as "b", is
    // stored with Name "b".
    driver::Macrofile out;
    out.Version = 1;
    out.Name = std::string(name);
    out.Content = macro.Content;
    return out;
}

}  // namespace

// Keeps a name to one path element: "a/b" would reach a level deeper and ".." would leave the
// folder. The length 3 is needed because the literal contains a NUL, where a plain C string would
// end. Names such as ".x" pass here; the two add functions refuse them separately.
bool isValidMacroName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

fs::path getMacroDir(const fs::path& dataFolder) { return dataFolder / "accounts" / "0" / "macros"; }

std::vector<std::string> getMacroCategorys(const fs::path& dataFolder) { return list(getMacroDir(dataFolder), true); }

MacroStatus addMacroCategory(const fs::path& dataFolder, std::string_view category, const Texts& text) {
    // A hidden name would never be listed again.
    if (!isValidMacroName(category) || isHiddenName(category))
        return MacroStatus::failure(invalidName("category", category));
    fs::path dir = getMacroDir(dataFolder) / std::string(category);
    std::error_code ec;
    // symlink_status looks at the entry itself, so a file or even a broken link of this name also
    // counts as taken.
    auto st = fs::symlink_status(dir, ec);
    // Not found is the expected case here; other errors mean the name could not be checked.
    if (ec && ec != std::errc::no_such_file_or_directory) return MacroStatus::failure(fsError("stat", dir, ec));
    if (fs::exists(st)) return MacroStatus::failure(text("mm_model_amc_exists"));
    // Also makes the library folder and its parents when the first category is added.
    fs::create_directories(dir, ec);
    if (ec) return MacroStatus::failure(fsError("mkdir", dir, ec));
    return {};
}

MacroStatus delMacroCategory(const fs::path& dataFolder, std::string_view category) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    fs::path dir = getMacroDir(dataFolder) / std::string(category);
    // remove_all treats an absent path as success, so a category that is already gone has to be
    // caught first.
    if (std::string err = missing(dir); !err.empty()) return MacroStatus::failure(err);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) return MacroStatus::failure(fsError("remove", dir, ec));
    return {};
}

std::vector<std::string> getMacros(const fs::path& dataFolder, std::string_view category) {
    // Without a status to return, an invalid category looks the same as an empty one.
    if (!isValidMacroName(category)) return {};
    return list(getMacroDir(dataFolder) / std::string(category), false);
}

MacroStatus addMacro(const fs::path& dataFolder, std::string_view category, std::string_view name,
                     const Texts& text) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    if (!isValidMacroName(name) || isHiddenName(name)) return MacroStatus::failure(invalidName("macro", name));
    fs::path file = getMacroDir(dataFolder) / std::string(category) / std::string(name);
    std::error_code ec;
    auto st = fs::symlink_status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return MacroStatus::failure(fsError("stat", file, ec));
    if (fs::exists(st)) return MacroStatus::failure(text("mm_model_amn_exists"));
    // The category folder is not created here: a category deleted meanwhile fails.
    fs::path dir = file.parent_path();
    // is_directory is also false with ec clear, for example when the category's name belongs to a
    // plain file; that case is given the not-found error so that the message has a reason.
    if (!fs::is_directory(dir, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return MacroStatus::failure(fsError("open", file, ec));
    }
    // The new file has no content, so readMacro returns nothing for it until saveMacro has stored
    // a record.
    if (std::string err = writeText(file, ""); !err.empty())
        return MacroStatus::failure("open " + file.string() + ": " + err);
    return {};
}

MacroStatus delMacro(const fs::path& dataFolder, std::string_view category, std::string_view name) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    if (!isValidMacroName(name)) return MacroStatus::failure(invalidName("macro", name));
    fs::path file = getMacroDir(dataFolder) / std::string(category) / std::string(name);
    std::error_code ec;
    // remove reports an absent file as false with ec clear; deleting a macro that is not there is
    // made a failure here.
    if (!fs::remove(file, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return MacroStatus::failure(fsError("remove", file, ec));
    return {};
}

std::optional<driver::Macrofile> readMacro(const fs::path& dataFolder, std::string_view category,
                                           std::string_view name) {
    if (!isValidMacroName(category) || !isValidMacroName(name)) return std::nullopt;
    return decode(getMacroDir(dataFolder) / std::string(category) / std::string(name));
}

MacroStatus saveMacro(const fs::path& dataFolder, std::string_view category, std::string_view name,
                      const driver::Macrofile& macro) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    if (!isValidMacroName(name)) return MacroStatus::failure(invalidName("macro", name));
    fs::path file = getMacroDir(dataFolder) / std::string(category) / std::string(name);
    // Saving only replaces: a macro that was never added, or has been deleted since, ends here
    // with the stat text.
    if (std::string err = missing(file); !err.empty()) return MacroStatus::failure(err);
    if (std::string err = writeRecord(file, stored(name, macro)); !err.empty())
        return MacroStatus::failure("open " + file.string() + ": " + err);
    return {};
}

// Reads from any path, so no name check applies. The Version check is made only here; readMacro
// returns a library record whatever its Version.
std::optional<driver::Macrofile> importMacro(const fs::path& file) {
    auto m = decode(file);
    if (!m || m->Version != 1) return std::nullopt;
    return m;
}

// The name goes only into the record and never into the path, so it is not checked.
MacroStatus exportMacro(std::string_view name, const driver::Macrofile& macro, const fs::path& file) {
    if (std::string err = writeRecord(file, stored(name, macro)); !err.empty())
        return MacroStatus::failure("open " + file.string() + ": " + err);
    return {};
}

}  // namespace telvik::app::store
