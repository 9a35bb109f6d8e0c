// The application settings: the file AppConfig.json in the data folder, and the current
// settings of one run.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "codec/record.hpp"

namespace telvik::app::store {

// Zero values, as a payload or a file that leaves every key out decodes; the defaults are
// loadDefaultAppConfig's.
struct AppConfig {
    std::string Language;
    bool DPIWindow = false;
    std::string ModelSelect;
    bool operator==(const AppConfig&) const = default;
};
TELVIK_RECORD(AppConfig, Language, DPIWindow, ModelSelect)

AppConfig loadDefaultAppConfig();

// <data folder>/AppConfig.json
std::filesystem::path getAppConfigPath(const std::filesystem::path& dataFolder);

// Writes the file whole (0644) through a temporary file and a rename, creating the data
// folder when needed. Empty text on success, else the failure text.
std::string writeAppConfigFile(const std::filesystem::path& dataFolder, const AppConfig& config);

// The settings of a run (`appConfig`): null until the first successful load or save. The
// record is replaced whole, never changed in place, so a reader holds a consistent one.
// Loads and saves are serialised, so the current record and the file agree on the last one.
class Settings {
public:
    explicit Settings(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}

    std::shared_ptr<const AppConfig> current() const;
    // The UI language: the current Language, "en" while there is none.
    std::string language() const;
    // Forgets the current settings (as at start).
    void reset();

    // Reads the file. Absent when it is missing, cannot be read (a folder, a device, too
    // large) or does not decode; the current settings stay then. Otherwise the record
    // becomes current (keys missing from the file are left empty/false).
    // `languageChanged` tells whether the UI language changed with it.
    std::optional<AppConfig> load(bool* languageChanged = nullptr);
    // Writes the file; only then the record becomes current. Empty text on success.
    std::string save(const AppConfig& config, bool* languageChanged = nullptr);

private:
    bool replaceCurrent(AppConfig next);

    const std::filesystem::path dataFolder_;
    mutable std::mutex currentMutex_;  // guards the pointer only
    std::shared_ptr<const AppConfig> current_;
    std::mutex fileMutex_;  // one load or save at a time
};

}  // namespace telvik::app::store
