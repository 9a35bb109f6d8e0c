/*
 * Supplies the receiver's part of the shared boot cycle: its boot loader model, its two
 * interfaces, its flash layout and how to plug it. plugUpgradable runs these for the first plug
 * and again after each start from the boot loader.
 */
#include "sim/bootloader/dongle_boot.hpp"

namespace telvik::sim::bootloader {

dongle::DongleFactory dongleFromFlash(std::span<const std::uint8_t> flash, dongle::DongleFactory factory) {
    return runningFlash(tools::FirmwareFamily::Dongle, flash, std::move(factory));
}

PluggedDongle plugUpgradableDongle(EmulatorBackend& backend, const std::string& pathPrefix,
                                   dongle::DongleFactory factory, std::optional<mouse::MouseFactory> mouse,
                                   BootLoaderPlugged onBootLoader, DonglePlugged onDongle) {
    // The flash is built without a pairing argument, so the first boot loader holds the factory
    // pairing page.
    const FamilyBoot family{dongleBootLoader(), tools::FirmwareFamily::Dongle, {"/cfg", "/ptr"},
                            [](std::span<const std::uint8_t> image) { return dongleFlash(image); }};
    // The wireless mouse never restarts: each receiver that comes back is paired with it.
    auto paired = mouse ? std::make_shared<mouse::MouseFirmware>(*mouse) : nullptr;
    return plugUpgradable<PluggedDongle, dongle::DongleFactory>(
        backend, pathPrefix, family, factory,
        [paired](EmulatorBackend& b, const std::string& prefix, const dongle::DongleFactory& f) {
            // The lambda shares ownership of the mouse firmware, so it outlives each receiver;
            // without a mouse it passes null.
            return dongle::plugDongle(b, prefix, f, paired);
        },
        std::move(onBootLoader), std::move(onDongle));
}

}  // namespace telvik::sim::bootloader
