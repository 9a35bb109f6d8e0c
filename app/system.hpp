// The system mouse settings as the pages see them ("GetSystemConfig", "SetSystemConfig").
#pragma once

#include <filesystem>

#include "codec/record.hpp"
#include "platform/system_mouse.hpp"

namespace telvik::platform {
TELVIK_RECORD(SystemConfig, MouseSpeed, PointerAccuracy, WheelScrollLines, DoubleClickTime)
TELVIK_RECORD(SystemSupport, Platform, MouseSpeed, PointerAccuracy, WheelScrollLines, DoubleClickTime)
}  // namespace telvik::platform

namespace telvik::app {

using platform::SystemConfig;
using platform::SystemSupport;

// The settings of this user (unreadable parts are 0 or false).
SystemConfig getSystemConfig(const std::filesystem::path& dataFolder);
// Applies them; false at the first step that fails.
bool setSystemConfig(const std::filesystem::path& dataFolder, const SystemConfig& config);
// Which of them the desktop applies ("GetSystemSupport").
SystemSupport getSystemSupport(const std::filesystem::path& dataFolder);

}  // namespace telvik::app
