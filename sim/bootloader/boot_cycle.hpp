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
#include <span>
#include <string>
#include <vector>

#include "sim/bootloader/boot_loaders.hpp"
#include "sim/emulator.hpp"
#include "tools/firmware_images/firmware_image.hpp"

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

// What a family's restart through its boot loader needs to know.
struct FamilyBoot {
    BootLoaderModel model;
    tools::FirmwareFamily image;
    // The application's interfaces, after the device's path prefix ("/cfg" first: it takes
    // the boot command).
    std::vector<std::string> interfaces;
    // The flash its boot loader holds when the application is the shipped image.
    std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> image)> flashOf;
};

// The factory of a device running the application this flash holds: the identity and version
// the image names (all ones when it names none), the rest as before.
template <class Factory>
Factory runningFlash(tools::FirmwareFamily family, std::span<const std::uint8_t> flash, Factory factory) {
    const auto id = tools::readFirmwareIdentity(family, flash);
    factory.FWID = id ? id->FWID : 0xFFFFFFFF;
    factory.FWVersion = id ? id->FWVersion : 0xFFFF;
    return factory;
}

// Plugs a device of the family at pathPrefix (plug(backend, pathPrefix, factory, flash) plugs
// its application running from that flash) that restarts through its boot loader and back;
// onBack hears of each return.
template <class Plugged, class Factory>
Plugged plugUpgradable(
    EmulatorBackend& backend, const std::string& pathPrefix, const FamilyBoot& family, Factory factory,
    std::function<Plugged(EmulatorBackend&, const std::string&, const Factory&, std::span<const std::uint8_t>)> plug,
    BootLoaderPlugged onBootLoader, std::function<void(const Plugged&)> onBack) {
    auto cycle = std::make_shared<BootCycle>();
    cycle->model = family.model;
    cycle->bootPath = bootPathOf(pathPrefix);
    for (const auto& suffix : family.interfaces) cycle->appPaths.push_back(pathPrefix + suffix);
    cycle->onBootLoader = std::move(onBootLoader);
    EmulatorBackend* b = &backend;
    cycle->plugApplication = [b, pathPrefix, image = family.image, factory, plug,
                              onBack](const std::vector<std::uint8_t>& flash) {
        Plugged back = plug(*b, pathPrefix, runningFlash(image, flash, factory), flash);
        if (onBack) onBack(back);
        return back.config;
    };
    const auto image = tools::makeFirmwareImage(family.image, {factory.FWID, factory.FWVersion});
    auto flash = family.flashOf(image);
    Plugged plugged = plug(backend, pathPrefix, factory, flash);
    armBootCommand(backend, *plugged.config, cycle, std::move(flash));
    return plugged;
}

}  // namespace telvik::sim::bootloader
