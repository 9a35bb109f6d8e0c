// The wheel lines the user chose, kept by the program in its data folder on desktops that
// have no such setting of their own (the GNOME settings module and the program without it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace telvik::platform {

// The lines from the file in `folder`; 0 when there is no folder, no file or no valid number.
std::int32_t readWheelLines(const std::optional<std::filesystem::path>& folder);
// Writes them (-1: a page per notch); false without a folder, for a value below -1 or when
// the file cannot be written.
bool writeWheelLines(const std::optional<std::filesystem::path>& folder, std::int32_t lines);

}  // namespace telvik::platform
