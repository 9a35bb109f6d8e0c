// Saved key maps: one profile per model in <data folder>/accounts/0/devices/<ModelID>/
// profile.kpf, compact JSON (a few MiB at most) {"Version":1,"ModelID":...,"KeySet":[...]}; exported and
// imported .kpf files have the same form. A ModelID that is not of the folder form
// (isValidModelID) is never used as a path: reads give nothing and writes fail.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "driver/records.hpp"

namespace telvik::app::store {

// <dataFolder>/accounts/0/devices/<ModelID>; absent for an invalid ModelID.
std::optional<std::filesystem::path> getProfileDir(const std::filesystem::path& dataFolder, std::string_view modelID);
// .../profile.kpf; absent for an invalid ModelID.
std::optional<std::filesystem::path> getProfilePath(const std::filesystem::path& dataFolder, std::string_view modelID);

// The saved profile, or nothing when it is missing or not a profile. Its Version and
// ModelID are not checked.
std::optional<driver::Profile> getProfile(const std::filesystem::path& dataFolder, std::string_view modelID);
// Saves the key set with Version 1 and this ModelID (whatever the record holds), creating
// the model's folder; the file is replaced whole through a temporary file.
bool setProfile(const std::filesystem::path& dataFolder, std::string_view modelID, const driver::Profile& profile);
// A profile file, only when it parses, has Version 1 and exactly this ModelID.
std::optional<driver::Profile> importProfile(std::string_view modelID, const std::filesystem::path& file);
// Writes the key set with Version 1 and this ModelID to `file`.
bool exportProfile(std::string_view modelID, const driver::Profile& profile, const std::filesystem::path& file);

// Fills the steps (Content) of every macro key (Value exactly "0x8000" with a Macro naming
// a non-empty Category and Name) from the macro library; keys whose macro cannot be read
// stay as they are. Type and Cycles stay as sent.
driver::Profile processProfileMacros(const std::filesystem::path& dataFolder, driver::Profile profile);

}  // namespace telvik::app::store
