// The boot loader as a family: "BootV1", the interface a device presents after restarting
// into its boot loader, 33-byte unnumbered requests and 32-byte answers, no reader. Its
// sessions keep receivers' pairing pages in `pairing` across upgrades (a memory-only store
// when null).
#pragma once

#include <memory>

#include "driver/family/family_description.hpp"

namespace telvik::driver::bootloader {

class PairingStore;

FamilyDescription bootLoaderFamily(std::shared_ptr<PairingStore> pairing = nullptr);

}  // namespace telvik::driver::bootloader
