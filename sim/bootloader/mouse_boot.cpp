#include "sim/bootloader/mouse_boot.hpp"

#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::sim::bootloader {
namespace {

constexpr std::size_t kMouseIdentityAt = 0x0010;

void enterBootLoader(EmulatorBackend& backend, const std::string& prefix, mouse::MouseFactory factory,
                     BootLoaderPlugged onBootLoader, MousePlugged onMouse);

void armBootCommand(EmulatorBackend& backend, const PluggedMouse& plugged, const std::string& prefix,
                    mouse::MouseFactory factory, BootLoaderPlugged onBootLoader, MousePlugged onMouse) {
    EmulatorBackend* b = &backend;
    plugged.config->setOnDetach([b, prefix, factory, onBootLoader, onMouse](VirtualDevice&) {
        enterBootLoader(*b, prefix, factory, onBootLoader, onMouse);
    });
}

void enterBootLoader(EmulatorBackend& backend, const std::string& prefix, mouse::MouseFactory factory,
                     BootLoaderPlugged onBootLoader, MousePlugged onMouse) {
    backend.unplug(prefix + "/cfg");
    backend.unplug(prefix + "/ptr");
    const auto image = tools::makeFirmwareImage(tools::FirmwareFamily::Mouse, {factory.FWID, factory.FWVersion});
    auto firmware = std::make_shared<BootLoaderFirmware>(mouseBootLoader(), applicationFlash(mouseBootLoader(), image));
    if (onBootLoader) onBootLoader(firmware);
    EmulatorBackend* b = &backend;
    plugBootLoader(backend, mouseBootPath(prefix), firmware,
                   [b, prefix, factory, onBootLoader, onMouse](std::vector<std::uint8_t> flash) {
                       b->unplug(mouseBootPath(prefix));
                       PluggedMouse back =
                           plugUpgradableMouse(*b, prefix, mouseFromFlash(flash, factory), onBootLoader, onMouse);
                       if (onMouse) onMouse(back);
                   });
}

}  // namespace

std::string mouseBootPath(const std::string& pathPrefix) { return pathPrefix + "/boot"; }

mouse::MouseFactory mouseFromFlash(std::span<const std::uint8_t> flash, mouse::MouseFactory factory) {
    auto byte = [&](std::size_t i) -> std::uint32_t { return i < flash.size() ? flash[i] : 0xFF; };
    const std::size_t at = kMouseIdentityAt;
    factory.FWID = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    factory.FWVersion = static_cast<std::uint16_t>(byte(at + 4) << 8 | byte(at + 5));
    return factory;
}

PluggedMouse plugUpgradableMouse(EmulatorBackend& backend, const std::string& pathPrefix, mouse::MouseFactory factory,
                                 BootLoaderPlugged onBootLoader, MousePlugged onMouse) {
    PluggedMouse plugged = plugWiredMouse(backend, pathPrefix, factory);
    armBootCommand(backend, plugged, pathPrefix, factory, onBootLoader, onMouse);
    return plugged;
}

}  // namespace telvik::sim::bootloader
