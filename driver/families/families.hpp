// Every device family the program supports, in the order a refresh pass enumerates them:
// the boot loader first (a device in its boot loader is claimed as such), then keyboard,
// mouse and receiver. A new family adds its description here; the manager runs whatever
// this list holds.
#pragma once

#include <filesystem>
#include <vector>

#include "driver/family/family_description.hpp"

namespace telvik::driver {

// pairingFolder: where receivers' pairing pages are kept across upgrades (memory only when
// empty).
std::vector<FamilyDescription> allFamilies(const std::filesystem::path& pairingFolder = {});

}  // namespace telvik::driver
