// The application settings file AppConfig.json in the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "driver/codec/record.hpp"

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

// Absent when there is no usable settings file.
std::optional<AppConfig> loadAppConfig(const std::filesystem::path& dataFolder);

// Writes the file whole (0644), creating the data folder when needed. Empty text on
// success, else the failure text.
std::string saveAppConfig(const std::filesystem::path& dataFolder, const AppConfig& config);

}  // namespace telvik::app
