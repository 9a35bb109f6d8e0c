#pragma once

#include <filesystem>
#include <optional>

namespace telvik::platform {

// The data folder: %APPDATA%\TELVIK on Windows; elsewhere $APPDATA/TELVIK when APPDATA is
// set, else $XDG_CONFIG_HOME/TELVIK, else ~/.config/TELVIK. Absent when none can be found.
std::optional<std::filesystem::path> dataFolder();

}  // namespace telvik::platform
