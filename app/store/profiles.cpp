/*
 * Keeps one key map per model as a JSON record below the data folder, and copies key maps to and
 * from files the caller names. Saving and exporting both go through stored, which stamps the
 * version and ModelID that importProfile later insists on, so an exported file imports only under
 * the ModelID it was exported with. processProfileMacros works on a profile in memory and writes
 * nothing to disk.
 */
#include "app/store/profiles.hpp"

#include <system_error>

#include "app/store/macros.hpp"
#include "app/store/model_id.hpp"
#include "app/store/record_file.hpp"

namespace telvik::app::store {

namespace fs = std::filesystem;

namespace {

// The stored form: Version 1, this ModelID, the key set as sent.
driver::Profile stored(std::string_view modelID, const driver::Profile& profile) {
    driver::Profile out;
    out.Version = 1;
    out.ModelID = std::string(modelID);
    out.KeySet = profile.KeySet;
    return out;
}

}  // namespace

std::optional<fs::path> getProfileDir(const fs::path& dataFolder, std::string_view modelID) {
    if (!isValidModelID(modelID)) return std::nullopt;
    return dataFolder / "accounts" / "0" / "devices" / std::string(modelID);
}

std::optional<fs::path> getProfilePath(const fs::path& dataFolder, std::string_view modelID) {
    auto dir = getProfileDir(dataFolder, modelID);
    if (!dir) return std::nullopt;
    return *dir / "profile.kpf";
}

std::optional<driver::Profile> getProfile(const fs::path& dataFolder, std::string_view modelID) {
    auto path = getProfilePath(dataFolder, modelID);
    if (!path) return std::nullopt;
    return readRecord<driver::Profile>(*path, FileKind::Profile);
}

bool setProfile(const fs::path& dataFolder, std::string_view modelID, const driver::Profile& profile) {
    auto dir = getProfileDir(dataFolder, modelID);
    if (!dir) return false;
    std::error_code ec;
    // A folder that is merely absent leaves ec clear and is created. If the lookup itself fails,
    // creation is skipped and the write below decides the result.
    if (!fs::exists(*dir, ec) && !ec) {
        fs::create_directories(*dir, ec);
        if (ec) return false;
    }
    // writeRecord returns the failure text, so empty means success; the text itself is dropped.
    return writeRecord(*dir / "profile.kpf", stored(modelID, profile)).empty();
}

std::optional<driver::Profile> importProfile(std::string_view modelID, const fs::path& file) {
    auto p = readRecord<driver::Profile>(file, FileKind::Profile);
    // The comparison is exact: a file saved for "0x00710012-B" is refused for "0x00710012".
    if (!p || p->Version != 1 || p->ModelID != modelID) return std::nullopt;
    return p;
}

bool exportProfile(std::string_view modelID, const driver::Profile& profile, const fs::path& file) {
    return writeRecord(file, stored(modelID, profile)).empty();
}

driver::Profile processProfileMacros(const fs::path& dataFolder, driver::Profile profile) {
    if (!profile.KeySet) return profile;
    for (auto& layer : *profile.KeySet) {
        if (!layer) continue;
        for (driver::KeyDefine& key : *layer) {
            // The value is compared as text, so another spelling of the same number, such as
            // "32768", is not treated as a macro key.
            if (key.Value != "0x8000" || !key.Macro) continue;
            if (key.Macro->Category.empty() || key.Macro->Name.empty()) continue;
            auto macro = readMacro(dataFolder, key.Macro->Category, key.Macro->Name);
            if (!macro) continue;
            // The key's macro record may be shared with the page's copy: replace it.
            auto filled = std::make_shared<driver::MacroDefine>(*key.Macro);
            // Only the steps come from the library; the copy made above keeps the key's other
            // macro fields.
            filled->Content = macro->Content;
            key.Macro = std::move(filled);
        }
    }
    return profile;
}

}  // namespace telvik::app::store
