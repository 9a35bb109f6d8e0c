// How an emulated device goes through its boot loader and back, whatever its family: its
// boot command makes the application's interfaces leave the bus and a boot loader of the
// family appear, holding the flash the application ran from; when that boot loader starts
// the application, the boot loader's interface goes and the family plugs the application
// the new flash holds, which can go through its boot loader again the same way. A boot
// loader that vanishes (a fault) starts nothing: VirtualDevice::replug() brings it back as
// it was.
//
// The families' own entry points (mouse_boot.hpp, keyboard_boot.hpp, dongle_boot.hpp) fill
// in the cycle; this file holds the part they share.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/bootloader/boot_loaders.hpp"
#include "sim/emulator.hpp"

namespace telvik::sim::bootloader {

// Called with each boot loader a device restarts into, before the host can see it (a test
// or the demo arms its faults here).
using BootLoaderPlugged = std::function<void(const std::shared_ptr<BootLoaderFirmware>&)>;

struct BootCycle {
    BootLoaderModel model;
    std::string bootPath;
    // Every interface of the running application: they leave the bus together.
    std::vector<std::string> appPaths;
    // Plugs the application that `flash` holds (outside every lock) and returns the
    // interface whose firmware takes the boot command.
    std::function<std::shared_ptr<VirtualDevice>(const std::vector<std::uint8_t>& flash)> plugApplication;
    BootLoaderPlugged onBootLoader;
};

// Where the boot loader of a device plugged at pathPrefix appears (every family).
std::string bootPathOf(const std::string& pathPrefix);

// Arms `config`, the application's interface that takes the boot command, with `flash` as
// what its boot loader will hold. The backend must outlive the devices.
void armBootCommand(EmulatorBackend& backend, VirtualDevice& config, std::shared_ptr<const BootCycle> cycle,
                    std::vector<std::uint8_t> flash);

}  // namespace telvik::sim::bootloader
