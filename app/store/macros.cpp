/*
 * Keeps the macro library as a folder tree in which a category is a folder and a macro a file
 * inside it; the disk is read afresh on every call. Operations check the names first, then join
 * them into a path, look at what exists and act. Those that change something return a default
 * MacroStatus on success, otherwise one with a text for the user, while disk errors are logged to
 * standard error. A macro has to be created by addMacro before saveMacro accepts it. Import and
 * export use a file the caller names and leave the library alone.
 */
#include "app/store/macros.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "app/store/leftovers.hpp"
#include "app/store/record_file.hpp"
#include "platform/utf8_path_win.hpp"

namespace telvik::app::store {

namespace fs = std::filesystem;

namespace {

// Failure texts the user reads: what went wrong in the words of the page, never a path or
// the system's own message (those go to the log).
// `gone` names what is missing when the path does not exist (a category or a macro deleted
// meanwhile).
std::string libraryFailure(const Texts& text, const fs::path& p, const std::error_code& ec, std::string_view gone) {
    std::fprintf(stderr, "macro library: %s: %s\n", p.string().c_str(), ec.message().c_str());
    // Comparing with std::errc matches by meaning, so a POSIX errno and the corresponding Windows
    // code both land here.
    if (ec == std::errc::no_such_file_or_directory) return text(gone);
    if (ec == std::errc::filename_too_long) return text("ux_name_rule");
    return text("ux_library_write_failed");
}

// The failure of a check that did not find the path (or could not look); empty when it exists.
std::string missing(const fs::path& p, const Texts& text, std::string_view gone) {
    std::error_code ec;
    // status follows links, so a link whose target is gone counts as missing. An absent path may
    // come back with or without ec set; the next step gives both cases the same not-found code.
    auto st = fs::status(p, ec);
    if (!ec && !fs::exists(st)) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (!ec) return {};
    return libraryFailure(text, p, ec, gone);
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
        std::string name = platform::utf8(it->path().filename());
        if (isHiddenName(name)) continue;
        // A separate error code, so an entry that cannot be examined, such as one deleted during
        // the walk, is skipped without ending the listing.
        std::error_code kindEc;
        bool isFolder = it->is_directory(kindEc);
        if (kindEc) continue;
        if (folders ? isFolder : it->is_regular_file(kindEc)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<driver::Macrofile> decode(const fs::path& file) {
    return readRecord<driver::Macrofile>(file, FileKind::Macro);
}

// The stored form: Version 1, this name, the steps as sent.
driver::Macrofile stored(std::string_view name, const driver::Macrofile& macro) {
    driver::Macrofile out;
    // The incoming Version and Name are dropped: a macro sent with Name "a" but saved as "b" is
    // stored with Name "b".
    out.Version = 1;
    out.Name = std::string(name);
    out.Content = macro.Content;
    return out;
}

}  // namespace

// A name must be a single path component of its own. For delMacroCategory an empty name or "."
// would mean the whole library, and ".." the folder above it. The explicit length 3 keeps the NUL
// in the searched set.
bool isValidMacroName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Counts code points: "打开" is E6 89 93 E5 BC 80, where only E6 and E5 start a character, so six
// bytes give 2. A letter followed by a separate combining accent also gives 2.
std::size_t nameLength(std::string_view name) {
    // Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
    return static_cast<std::size_t>(
        std::count_if(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Asked only on creation. Reading, saving and deleting use the looser check, so an entry already
// on disk under a longer name stays reachable.
bool isValidNewMacroName(std::string_view name) {
    // A hidden name would never be listed again.
    return isValidMacroName(name) && !isHiddenName(name) && nameLength(name) <= kMaxMacroNameLength;
}

fs::path getMacroDir(const fs::path& dataFolder) { return dataFolder / "accounts" / "0" / "macros"; }

std::vector<std::string> getMacroCategorys(const fs::path& dataFolder) { return list(getMacroDir(dataFolder), true); }

MacroStatus addMacroCategory(const fs::path& dataFolder, std::string_view category, const Texts& text) {
    if (!isValidNewMacroName(category)) return MacroStatus::failure(text("ux_name_rule"));
    fs::path dir = getMacroDir(dataFolder) / platform::fromUtf8(std::string(category));
    std::error_code ec;
    // symlink_status does not follow links, so even a link to nothing counts as a taken name. Not
    // found is the wanted outcome here, hence the one error let through.
    auto st = fs::symlink_status(dir, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return MacroStatus::failure(libraryFailure(text, dir, ec, "ux_library_write_failed"));
    if (fs::exists(st)) return MacroStatus::failure(text("mm_model_amc_exists"));
    // Also makes the missing parents, so the first category works in a fresh data folder. A folder
    // that appeared since the check is no error and counts as success.
    fs::create_directories(dir, ec);
    if (ec) return MacroStatus::failure(libraryFailure(text, dir, ec, "ux_library_write_failed"));
    return {};
}

MacroStatus delMacroCategory(const fs::path& dataFolder, std::string_view category, const Texts& text) {
    if (!isValidMacroName(category)) return MacroStatus::failure(text("ux_name_rule"));
    fs::path dir = getMacroDir(dataFolder) / platform::fromUtf8(std::string(category));
    if (std::string err = missing(dir, text, "ux_category_gone"); !err.empty()) return MacroStatus::failure(err);
    std::error_code ec;
    // remove_all deletes the macros inside too and treats an absent folder as success, which is
    // why missing() is asked first. After a failure midway, what was already deleted stays
    // deleted.
    fs::remove_all(dir, ec);
    if (ec) return MacroStatus::failure(libraryFailure(text, dir, ec, "ux_category_gone"));
    return {};
}

std::vector<std::string> getMacros(const fs::path& dataFolder, std::string_view category) {
    if (!isValidMacroName(category)) return {};
    return list(getMacroDir(dataFolder) / platform::fromUtf8(std::string(category)), false);
}

MacroStatus addMacro(const fs::path& dataFolder, std::string_view category, std::string_view name,
                     const Texts& text) {
    if (!isValidMacroName(category)) return MacroStatus::failure(text("ux_name_rule"));
    if (!isValidNewMacroName(name)) return MacroStatus::failure(text("ux_name_rule"));
    fs::path file = getMacroDir(dataFolder) / platform::fromUtf8(std::string(category)) / platform::fromUtf8(std::string(name));
    std::error_code ec;
    auto st = fs::symlink_status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return MacroStatus::failure(libraryFailure(text, file, ec, "ux_category_gone"));
    if (fs::exists(st)) return MacroStatus::failure(text("mm_model_amn_exists"));
    // The category folder is not created here: a category deleted meanwhile fails.
    fs::path dir = file.parent_path();
    if (!fs::is_directory(dir, ec)) {
        // A plain file in the category's place yields false without an error; it is reported as a
        // missing category.
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return MacroStatus::failure(libraryFailure(text, dir, ec, "ux_category_gone"));
    }
    // The empty file reserves the name and lets the existence check in saveMacro pass.
    if (std::string err = writeText(file, ""); !err.empty()) {
        std::fprintf(stderr, "macro library: %s: %s\n", file.string().c_str(), err.c_str());
        return MacroStatus::failure(text("ux_library_write_failed"));
    }
    return {};
}

MacroStatus delMacro(const fs::path& dataFolder, std::string_view category, std::string_view name,
                     const Texts& text) {
    if (!isValidMacroName(category) || !isValidMacroName(name)) return MacroStatus::failure(text("ux_name_rule"));
    fs::path file = getMacroDir(dataFolder) / platform::fromUtf8(std::string(category)) / platform::fromUtf8(std::string(name));
    std::error_code ec;
    // remove returns false without an error when there was nothing to delete; turning that into
    // not-found makes deleting the same macro twice fail with ux_macro_gone.
    if (!fs::remove(file, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return MacroStatus::failure(libraryFailure(text, file, ec, "ux_macro_gone"));
    return {};
}

std::optional<driver::Macrofile> readMacro(const fs::path& dataFolder, std::string_view category,
                                           std::string_view name) {
    if (!isValidMacroName(category) || !isValidMacroName(name)) return std::nullopt;
    return decode(getMacroDir(dataFolder) / platform::fromUtf8(std::string(category)) / platform::fromUtf8(std::string(name)));
}

MacroStatus saveMacro(const fs::path& dataFolder, std::string_view category, std::string_view name,
                      const driver::Macrofile& macro, const Texts& text) {
    if (!isValidMacroName(category) || !isValidMacroName(name)) return MacroStatus::failure(text("ux_name_rule"));
    fs::path file = getMacroDir(dataFolder) / platform::fromUtf8(std::string(category)) / platform::fromUtf8(std::string(name));
    // Refuses a macro deleted while it was being edited, before anything is written.
    if (std::string err = missing(file, text, "ux_macro_gone"); !err.empty()) return MacroStatus::failure(err);
    if (std::string err = writeRecord(file, stored(name, macro)); !err.empty()) {
        std::fprintf(stderr, "macro library: %s: %s\n", file.string().c_str(), err.c_str());
        return MacroStatus::failure(text("ux_library_write_failed"));
    }
    return {};
}

std::optional<driver::Macrofile> importMacro(const fs::path& file) {
    auto m = decode(file);
    // Only imports are held to Version 1; readMacro returns a library file whatever its Version.
    // The Name stays as read from the file.
    if (!m || m->Version != 1) return std::nullopt;
    return m;
}

MacroStatus exportMacro(std::string_view name, const driver::Macrofile& macro, const fs::path& file,
                        const Texts& text) {
    // The name goes only into the record and never into a path, so it is not validated here.
    if (std::string err = writeRecord(file, stored(name, macro)); !err.empty()) {
        std::fprintf(stderr, "macro export: %s: %s\n", file.string().c_str(), err.c_str());
        return MacroStatus::failure(text("ux_export_failed"));
    }
    return {};
}

}  // namespace telvik::app::store
