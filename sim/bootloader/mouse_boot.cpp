/*
 * Supplies the wired mouse's part of the shared restart cycle: its loader model, interface
 * suffixes, flash builder and plug function go to plugUpgradable, and runningFlash turns flash
 * contents into the factory of the mouse that returns.
 */
#include "sim/bootloader/mouse_boot.hpp"

namespace telvik::sim::bootloader {

mouse::MouseFactory mouseFromFlash(std::span<const std::uint8_t> flash, mouse::MouseFactory factory) {
    return runningFlash(tools::FirmwareFamily::Mouse, flash, std::move(factory));
}

PluggedMouse plugUpgradableMouse(EmulatorBackend& backend, const std::string& pathPrefix, mouse::MouseFactory factory,
                                 BootLoaderPlugged onBootLoader, MousePlugged onMouse) {
    // The model given here and the one in the flash builder must be the same, or the flash would
    // be laid out for another loader's size.
    const FamilyBoot family{mouseBootLoader(), tools::FirmwareFamily::Mouse, {"/cfg", "/ptr"},
                            [](std::span<const std::uint8_t> image) { return applicationFlash(mouseBootLoader(), image); }};
    return plugUpgradable<PluggedMouse, mouse::MouseFactory>(
        backend, pathPrefix, family, factory,
        [](EmulatorBackend& b, const std::string& prefix, const mouse::MouseFactory& f, std::span<const std::uint8_t>) {
            return plugWiredMouse(b, prefix, f);
        },
        std::move(onBootLoader), std::move(onMouse));
}

}  // namespace telvik::sim::bootloader
