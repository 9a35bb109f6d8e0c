// Plugging emulated boot loaders into the emulator backend, with the flash each family's
// boot loader holds, and the restart into the application that CMD_App asks for.
//
//     auto fw = std::make_shared<BootLoaderFirmware>(keyboardBootLoader(), applicationFlash(model, image));
//     plugBootLoader(backend, "sim/kb0/boot", fw, [&](std::vector<std::uint8_t> flash) {
//         // plug the keyboard emulator that runs the application this flash holds
//     });
//
// The restart callback is the owner's: each family's emulator knows how to come back from
// its new image (sim/bootloader/boot_cycle.hpp and the mouse, keyboard and dongle files
// beside it do it for the three families).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/records.hpp"
#include "sim/bootloader/boot_loader_firmware.hpp"
#include "sim/emulator.hpp"

namespace telvik::sim::bootloader {

// The boot loader's interface: vendor 0x32C2, product 0x001B, usage page 0xFF0E, usage 1.
driver::HidDeviceInfo bootLoaderInfo(std::string path);

// The flash a boot loader of this model holds with `image` as its application: the image,
// then erased bytes.
std::vector<std::uint8_t> applicationFlash(const BootLoaderModel& model, std::span<const std::uint8_t> image);

// The receiver keeps its pairing in the 256 bytes at 0xB700, beyond its application.
inline constexpr std::size_t kPairingPageAt = 0xB700;
inline constexpr std::size_t kPairingPageBytes = 256;
// A receiver's pairing page as it leaves the factory.
std::vector<std::uint8_t> factoryPairingPage();
// A receiver boot loader's flash: the application and the pairing page.
std::vector<std::uint8_t> dongleFlash(std::span<const std::uint8_t> image,
                                      std::span<const std::uint8_t> pairing = {});

// Called outside every lock, after the boot loader left the bus to start the application,
// with the flash it holds then.
using StartApplication = std::function<void(std::vector<std::uint8_t> flash)>;

// Plugs the boot loader at `path`. When it starts the application it leaves the bus and
// onStart (if any) runs; when it vanishes (a fault) nothing runs and VirtualDevice::replug()
// brings the same boot loader, flash and all, back.
std::shared_ptr<VirtualDevice> plugBootLoader(EmulatorBackend& backend, std::string path,
                                              std::shared_ptr<BootLoaderFirmware> firmware,
                                              StartApplication onStart = {});

}  // namespace telvik::sim::bootloader
