// GNOME's mouse settings' module (telvik-gnome-mouse.so): GIO and GLib are loaded with it
// when the settings are first read or written, not by every idle program.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/module_file.hpp"
#include "platform/system_mouse.hpp"

namespace telvik::platform {

inline constexpr const char* kSystemMouseModuleName = TELVIK_MODULE_FILE("telvik-gnome-mouse");
inline constexpr const char* kSystemMouseModuleEntry = "telvik_system_mouse_new";
// makeSystemMouse's result (system_mouse.hpp) for GNOME.
using SystemMouseModuleEntry = SystemMouse* (*)(const std::optional<std::filesystem::path>* dataFolder);

}  // namespace telvik::platform
