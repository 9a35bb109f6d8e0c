// The receiver's way through its boot loader (sim/bootloader/boot_cycle.hpp): its boot
// command makes both its interfaces leave the bus and a receiver boot loader appear at
// pathPrefix + "/boot" holding the application it ran (at first the shipped image of its
// identity) and its pairing page at 0xB700; when the boot loader starts the application, the
// receiver appears again at pathPrefix with the new image's identity, still paired with the
// same wireless mouse (the mouse itself never restarted) if the pairing page is intact.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "sim/bootloader/boot_cycle.hpp"
#include "sim/dongle/dongle_firmware.hpp"

namespace telvik::sim::bootloader {

// Whether a receiver's flash holds the pairing page it left the factory with, which pairs
// it with its wireless mouse.
bool holdsPairing(std::span<const std::uint8_t> flash);

// The identity the receiver reports after running the application this flash holds; the
// rest of the factory.
dongle::DongleFactory dongleFromFlash(std::span<const std::uint8_t> flash, dongle::DongleFactory factory);

// Called each time the receiver comes back running the new application (outside every lock).
using DonglePlugged = std::function<void(const PluggedDongle&)>;

PluggedDongle plugUpgradableDongle(EmulatorBackend& backend, const std::string& pathPrefix = "sim/dongle0",
                                   dongle::DongleFactory factory = {},
                                   std::optional<mouse::MouseFactory> mouse = dongle::wirelessMouseFactory(),
                                   BootLoaderPlugged onBootLoader = {}, DonglePlugged onDongle = {});

}  // namespace telvik::sim::bootloader
