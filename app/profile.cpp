/*
 * Keeps one key profile per device model as JSON under the data folder, and moves profiles to and
 * from files elsewhere. Writing passes through encode and an atomic file replacement; reading
 * passes through decode, where an unreadable or malformed file gives no profile. Filling keys from
 * the macro library is a separate step that no load or save here performs. The overloads without a
 * folder look up the platform's data folder and forward to those that take one.
 */
#include "app/profile.hpp"

#include <system_error>

#include "app/macro.hpp"
#include "app/model_id.hpp"
#include "platform/atomic_file.hpp"
#include "platform/data_folder.hpp"
#include "codec/record_reader.hpp"

namespace telvik::app {

namespace fs = std::filesystem;

namespace {

std::optional<driver::Profile> decode(const fs::path& file) {
    std::string text;
    if (!platform::readFile(file, text)) return std::nullopt;
    driver::Profile p;
    if (!driver::codec::fromJSON(text, p).ok()) return std::nullopt;
    return p;
}

// Builds a fresh record from the KeySet alone, so the written ModelID is the argument even when
// profile.ModelID differs. Version and ModelID are the two fields importProfile compares.
std::string encode(std::string_view modelID, const driver::Profile& profile) {
    driver::Profile out;
    out.Version = 1;
    out.ModelID = std::string(modelID);
    out.KeySet = profile.KeySet;
    return driver::codec::toJSON(out);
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
    return decode(*path);
}

bool setProfile(const fs::path& dataFolder, std::string_view modelID, const driver::Profile& profile) {
    auto dir = getProfileDir(dataFolder, modelID);
    if (!dir) return false;
    std::string text = encode(modelID, profile);
    std::error_code ec;
    // When exists itself fails, ec is set, creation is skipped and the outcome of the write
    // decides.
    if (!fs::exists(*dir, ec) && !ec) {
        fs::create_directories(*dir, ec);
        if (ec) return false;
    }
    // The write returns an error text, empty on success.
    return platform::writeFileAtomic(*dir / "profile.kpf", text, 0644).empty();
}

// Accepts a file only for the same model: one exported for "0x00000001" is refused for
// "0x00000002". getProfile makes neither this check nor the Version check on stored files.
std::optional<driver::Profile> importProfile(std::string_view modelID, const fs::path& file) {
    auto p = decode(file);
    if (!p || p->Version != 1 || p->ModelID != modelID) return std::nullopt;
    return p;
}

bool exportProfile(std::string_view modelID, const driver::Profile& profile, const fs::path& file) {
    return platform::writeFileAtomic(file, encode(modelID, profile), 0644).empty();
}

driver::Profile processProfileMacros(const fs::path& dataFolder, driver::Profile profile) {
    if (!profile.KeySet) return profile;
    for (auto& layer : *profile.KeySet) {
        if (!layer) continue;
        for (driver::KeyDefine& key : *layer) {
            // Only a key with this Value and a macro given by category and name is filled; if the
            // library cannot supply it, the key keeps the Content it came with.
            if (key.Value != "0x8000" || !key.Macro) continue;
            if (key.Macro->Category.empty() || key.Macro->Name.empty()) continue;
            auto macro = readMacro(dataFolder, key.Macro->Category, key.Macro->Name);
            if (!macro) continue;
            // The key's macro record may be shared with the page's copy: replace it.
            auto filled = std::make_shared<driver::MacroDefine>(*key.Macro);
            filled->Content = macro->Content;
            key.Macro = std::move(filled);
        }
    }
    return profile;
}

std::optional<driver::Profile> getProfile(std::string_view modelID) {
    auto folder = platform::dataFolder();
    if (!folder) return std::nullopt;
    return getProfile(*folder, modelID);
}

bool setProfile(std::string_view modelID, const driver::Profile& profile) {
    auto folder = platform::dataFolder();
    return folder && setProfile(*folder, modelID, profile);
}

driver::Profile processProfileMacros(driver::Profile profile) {
    auto folder = platform::dataFolder();
    if (!folder) return profile;
    return processProfileMacros(*folder, std::move(profile));
}

}  // namespace telvik::app
