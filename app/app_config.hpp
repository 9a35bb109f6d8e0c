// The application settings: the file AppConfig.json in the data folder and the current
// settings of the run (`appConfig`).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "codec/record.hpp"

namespace telvik::app {

struct AppConfig {
    std::string Language = "en";
    bool DPIWindow = false;
    std::string ModelSelect;
    bool operator==(const AppConfig&) const = default;
};
TELVIK_RECORD(AppConfig, Language, DPIWindow, ModelSelect)

AppConfig loadDefaultAppConfig();

// <data folder>/AppConfig.json
std::filesystem::path getAppConfigPath(const std::filesystem::path& dataFolder);

// The current settings (`appConfig`): null until the first successful load or save. The
// record is replaced whole, never changed in place, so a reader holds a consistent one.
std::shared_ptr<const AppConfig> currentAppConfig();
// The current UI language: appConfig's Language, "en" while there is none.
std::string currentLanguage();
// Forgets the current settings (as at start).
void resetAppConfig();

// Reads the file. Absent when it does not exist, cannot be read or is not valid JSON, and
// appConfig stays as it was. Otherwise the record becomes appConfig, and the tray menu is
// relabelled when the language changed (keys are matched regardless of letter case; keys
// missing from the file are left empty/false).
std::optional<AppConfig> loadAppConfig(const std::filesystem::path& dataFolder);

// Writes the file whole (0644) through a temporary file and a rename, creating the data
// folder when needed; only then the record becomes appConfig, and the tray menu is
// relabelled when the language changed. Empty text on success, else the failure text.
// Loads and saves are serialised, so appConfig and the file agree on the last one.
std::string saveAppConfig(const std::filesystem::path& dataFolder, const AppConfig& config);

// Writes the file only, leaving appConfig alone (option -l, run without the shell).
std::string writeAppConfigFile(const std::filesystem::path& dataFolder, const AppConfig& config);

// The same in this user's data folder.
std::optional<AppConfig> loadAppConfig();
std::string saveAppConfig(const AppConfig& config);

}  // namespace telvik::app
