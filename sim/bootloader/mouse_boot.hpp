// The wired mouse's way through its boot loader (sim/bootloader/boot_cycle.hpp): its boot
// command makes it leave the bus and a mouse boot loader appear at pathPrefix + "/boot"
// holding the application the mouse ran (at first the shipped image of its identity); when
// the boot loader starts the application, a wired mouse appears again at pathPrefix whose
// identity and version are those of the new image.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/bootloader/boot_cycle.hpp"
#include "sim/mouse/mouse_firmware.hpp"

namespace telvik::sim::bootloader {

// The boot loader path of a wired mouse plugged at pathPrefix.
inline std::string mouseBootPath(const std::string& pathPrefix) { return bootPathOf(pathPrefix); }

// The identity the wired mouse reports after running the application this flash holds
// (FWID little-endian at 0x0010, version big-endian after it); the rest of the factory.
mouse::MouseFactory mouseFromFlash(std::span<const std::uint8_t> flash, mouse::MouseFactory factory);

// Called each time the mouse comes back from its boot loader running the new application
// (outside every lock), with its new interfaces.
using MousePlugged = std::function<void(const PluggedMouse&)>;

// Plugs a wired mouse that restarts into its boot loader and back. The backend must outlive
// the devices.
PluggedMouse plugUpgradableMouse(EmulatorBackend& backend, const std::string& pathPrefix = "sim/mouse0",
                                 mouse::MouseFactory factory = {}, BootLoaderPlugged onBootLoader = {},
                                 MousePlugged onMouse = {});

}  // namespace telvik::sim::bootloader
