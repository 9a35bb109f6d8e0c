/*
 * Stores macros as JSON files, one folder per category below the macro folder of the data folder,
 * with the macro's name as the file name. The functions that take a data folder do the work: they
 * check the names, build the path and then touch the disk. The overloads without it look the
 * folder up through inDataFolder and forward to them. Changes report a MacroStatus, where a
 * default one means success, while reads answer with an empty list or no value on failure.
 */
#include "app/macro.hpp"

#include <algorithm>
#include <system_error>

#include "app/multilang.hpp"
#include "platform/atomic_file.hpp"
#include "platform/data_folder.hpp"
#include "codec/record_reader.hpp"

namespace telvik::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoDataFolder = "the data folder cannot be found";

std::string fsError(const char* op, const fs::path& p, const std::error_code& ec) {
    return std::string(op) + " " + p.string() + ": " + ec.message();
}

std::string invalidName(const char* what, std::string_view name) {
    return std::string("invalid ") + what + " name \"" + std::string(name) + "\"";
}

// Failure text of a stat that did not find the path (or could not look).
std::string missing(const fs::path& p) {
    // An empty result means the path exists. status follows links, so a link whose target is gone
    // counts as missing. A not-found answer that came without an error code is given one, so that
    // the text has a reason in it.
    std::error_code ec;
    auto st = fs::status(p, ec);
    if (!ec && !fs::exists(st)) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!ec) return {};
    return fsError("stat", p, ec);
}

// The entries of `dir` of one kind, sorted byte-wise; empty when unreadable.
std::vector<std::string> list(const fs::path& dir, bool folders) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return {};
    for (; it != end; it.increment(ec)) {
        if (ec) return {};
        // Errors on one entry have a code of their own, so an entry that cannot be examined is
        // skipped and the listing goes on.
        std::error_code kindEc;
        bool isFolder = it->is_directory(kindEc);
        if (kindEc) continue;
        if (folders ? isFolder : it->is_regular_file(kindEc)) names.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order. The byte-wise sort puts "B" before "a".
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<driver::Macrofile> decode(const fs::path& file) {
    std::string text;
    // An empty file counts as no macro. addMacro creates such files, so a macro that was added but
    // not yet saved has no value to read.
    if (!platform::readFile(file, text) || text.empty()) return std::nullopt;
    driver::Macrofile m;
    if (!driver::codec::fromJSON(text, m).ok()) return std::nullopt;
    return m;
}

// Only Content is taken from the caller's macro. Saving a macro with Name "a" under the name "b"
// writes Name "b", and Version is set to 1 whatever the input held, which is the version
// importMacro accepts.
std::string encode(std::string_view name, const driver::Macrofile& macro) {
    driver::Macrofile out;
    out.Version = 1;
    out.Name = std::string(name);
    out.Content = macro.Content;
    return driver::codec::toJSON(out);
}

// Calls f with the data folder, or returns none when there is no folder. The type of none follows
// from f's result and is not deduced from the argument, which lets callers pass {} or
// std::nullopt.
template <class F>
auto inDataFolder(F f, decltype(f(fs::path())) none) -> decltype(f(fs::path())) {
    auto folder = platform::dataFolder();
    if (!folder) return none;
    return f(*folder);
}

}  // namespace

// A name becomes one path component, so separators are refused, as are "." and "..", which would
// name the macro folder itself or its parent. The explicit length 3 makes the NUL part of the
// searched set; without it the view would end before the NUL.
bool isValidMacroName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

fs::path getMacroDir(const fs::path& dataFolder) { return dataFolder / "accounts" / "0" / "macros"; }

std::vector<std::string> getMacroCategorys(const fs::path& dataFolder) { return list(getMacroDir(dataFolder), true); }

MacroStatus addMacroCategory(const fs::path& dataFolder, std::string_view category) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    fs::path dir = getMacroDir(dataFolder) / std::string(category);
    std::error_code ec;
    // symlink_status does not follow links, so even a link with a missing target counts as a taken
    // name. Not found is the wanted case here and is no failure, though it may arrive as an error
    // code.
    auto st = fs::symlink_status(dir, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return MacroStatus::failure(fsError("stat", dir, ec));
    if (fs::exists(st)) return MacroStatus::failure(getMultLang(dataFolder, "mm_model_amc_exists"));
    // Also creates the parent folders, which may not exist before the first category. A folder
    // that another caller made since the check above is no error.
    fs::create_directories(dir, ec);
    if (ec) return MacroStatus::failure(fsError("mkdir", dir, ec));
    return {};
}

MacroStatus delMacroCategory(const fs::path& dataFolder, std::string_view category) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    fs::path dir = getMacroDir(dataFolder) / std::string(category);
    // remove_all reports no error for a path that does not exist, so without this check deleting
    // an unknown category would look like success.
    if (std::string err = missing(dir); !err.empty()) return MacroStatus::failure(err);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) return MacroStatus::failure(fsError("remove", dir, ec));
    return {};
}

std::vector<std::string> getMacros(const fs::path& dataFolder, std::string_view category) {
    // An invalid name gives the same empty list as a category that does not exist.
    if (!isValidMacroName(category)) return {};
    return list(getMacroDir(dataFolder) / std::string(category), false);
}

MacroStatus addMacro(const fs::path& dataFolder, std::string_view category, std::string_view name) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    if (!isValidMacroName(name)) return MacroStatus::failure(invalidName("macro", name));
    fs::path file = getMacroDir(dataFolder) / std::string(category) / std::string(name);
    std::error_code ec;
    auto st = fs::symlink_status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return MacroStatus::failure(fsError("stat", file, ec));
    if (fs::exists(st)) return MacroStatus::failure(getMultLang(dataFolder, "mm_model_amn_exists"));
    // The category folder is not created here: a category deleted meanwhile fails.
    fs::path dir = file.parent_path();
    // is_directory can answer false without an error, for instance when the path is a plain file,
    // so a code is supplied for the message.
    if (!fs::is_directory(dir, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return MacroStatus::failure(fsError("open", file, ec));
    }
    // The new macro starts as an empty file, which saveMacro later fills; saveMacro refuses a file
    // that is not there.
    if (std::string err = platform::writeFileAtomic(file, "", 0644); !err.empty())
        return MacroStatus::failure("open " + file.string() + ": " + err);
    return {};
}

MacroStatus delMacro(const fs::path& dataFolder, std::string_view category, std::string_view name) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    if (!isValidMacroName(name)) return MacroStatus::failure(invalidName("macro", name));
    fs::path file = getMacroDir(dataFolder) / std::string(category) / std::string(name);
    std::error_code ec;
    // remove returns false without an error when nothing was there; that becomes a failure, so
    // deleting a macro twice fails the second time.
    if (!fs::remove(file, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return MacroStatus::failure(fsError("remove", file, ec));
    return {};
}

std::optional<driver::Macrofile> readMacro(const fs::path& dataFolder, std::string_view category,
                                           std::string_view name) {
    // Invalid name, missing file, empty file and unreadable JSON all give no value. Version is not
    // checked here, unlike in importMacro.
    if (!isValidMacroName(category) || !isValidMacroName(name)) return std::nullopt;
    return decode(getMacroDir(dataFolder) / std::string(category) / std::string(name));
}

MacroStatus saveMacro(const fs::path& dataFolder, std::string_view category, std::string_view name,
                      const driver::Macrofile& macro) {
    if (!isValidMacroName(category)) return MacroStatus::failure(invalidName("category", category));
    if (!isValidMacroName(name)) return MacroStatus::failure(invalidName("macro", name));
    fs::path file = getMacroDir(dataFolder) / std::string(category) / std::string(name);
    // Saving only replaces an existing macro, so one found deleted at this point is not brought
    // back.
    if (std::string err = missing(file); !err.empty()) return MacroStatus::failure(err);
    if (std::string err = platform::writeFileAtomic(file, encode(name, macro), 0644); !err.empty())
        return MacroStatus::failure("open " + file.string() + ": " + err);
    return {};
}

std::optional<driver::Macrofile> importMacro(const fs::path& file) {
    auto m = decode(file);
    // The file comes from a path the caller gives, so any version but 1 is refused. Nothing is
    // stored here; the macro is only returned.
    if (!m || m->Version != 1) return std::nullopt;
    return m;
}

// The name goes only into the JSON and not into the path, so it is not checked with
// isValidMacroName. Nothing tests whether the target already exists.
MacroStatus exportMacro(std::string_view name, const driver::Macrofile& macro, const fs::path& file) {
    if (std::string err = platform::writeFileAtomic(file, encode(name, macro), 0644); !err.empty())
        return MacroStatus::failure("open " + file.string() + ": " + err);
    return {};
}

// Without a data folder the list is empty, just as when there are no categories.
std::vector<std::string> getMacroCategorys() {
    return inDataFolder([](const fs::path& f) { return getMacroCategorys(f); }, {});
}
MacroStatus addMacroCategory(std::string_view c) {
    return inDataFolder([&](const fs::path& f) { return addMacroCategory(f, c); }, MacroStatus::failure(kNoDataFolder));
}
MacroStatus delMacroCategory(std::string_view c) {
    return inDataFolder([&](const fs::path& f) { return delMacroCategory(f, c); }, MacroStatus::failure(kNoDataFolder));
}
std::vector<std::string> getMacros(std::string_view c) {
    return inDataFolder([&](const fs::path& f) { return getMacros(f, c); }, {});
}
MacroStatus addMacro(std::string_view c, std::string_view n) {
    return inDataFolder([&](const fs::path& f) { return addMacro(f, c, n); }, MacroStatus::failure(kNoDataFolder));
}
MacroStatus delMacro(std::string_view c, std::string_view n) {
    return inDataFolder([&](const fs::path& f) { return delMacro(f, c, n); }, MacroStatus::failure(kNoDataFolder));
}
// No data folder and no readable macro look the same to the caller.
std::optional<driver::Macrofile> readMacro(std::string_view c, std::string_view n) {
    return inDataFolder([&](const fs::path& f) { return readMacro(f, c, n); }, std::nullopt);
}
MacroStatus saveMacro(std::string_view c, std::string_view n, const driver::Macrofile& m) {
    return inDataFolder([&](const fs::path& f) { return saveMacro(f, c, n, m); }, MacroStatus::failure(kNoDataFolder));
}

}  // namespace telvik::app
