// The wired keyboard's way through its boot loader (sim/bootloader/boot_cycle.hpp): its boot
// command makes both its interfaces leave the bus and a keyboard boot loader appear at
// pathPrefix + "/boot" holding the application the keyboard ran (at first the shipped image
// of its identity, which names itself at 0x6FF0); when the boot loader starts the
// application, a wired keyboard appears again at pathPrefix with the new image's identity.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "sim/bootloader/boot_cycle.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"

namespace telvik::sim::bootloader {

// The identity the keyboard reports after running the application this flash holds; the
// rest of the factory.
keyboard::KeyboardFactory keyboardFromFlash(std::span<const std::uint8_t> flash, keyboard::KeyboardFactory factory);

// Called each time the keyboard comes back running the new application (outside every lock).
using KeyboardPlugged = std::function<void(const PluggedKeyboard&)>;

PluggedKeyboard plugUpgradableKeyboard(EmulatorBackend& backend, const std::string& pathPrefix = "sim/kb0",
                                       keyboard::KeyboardFactory factory = {}, BootLoaderPlugged onBootLoader = {},
                                       KeyboardPlugged onKeyboard = {});

}  // namespace telvik::sim::bootloader
