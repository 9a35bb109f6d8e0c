#include "sim/bootloader/dongle_boot.hpp"

#include <algorithm>

namespace telvik::sim::bootloader {

bool holdsPairing(std::span<const std::uint8_t> flash) {
    const auto page = factoryPairingPage();
    return flash.size() >= kPairingPageAt + page.size() &&
           std::equal(page.begin(), page.end(), flash.begin() + static_cast<std::ptrdiff_t>(kPairingPageAt));
}

dongle::DongleFactory dongleFromFlash(std::span<const std::uint8_t> flash, dongle::DongleFactory factory) {
    return runningFlash(tools::FirmwareFamily::Dongle, flash, std::move(factory));
}

PluggedDongle plugUpgradableDongle(EmulatorBackend& backend, const std::string& pathPrefix,
                                   dongle::DongleFactory factory, std::optional<mouse::MouseFactory> mouse,
                                   BootLoaderPlugged onBootLoader, DonglePlugged onDongle) {
    const FamilyBoot family{dongleBootLoader(), tools::FirmwareFamily::Dongle, {"/cfg", "/ptr"},
                            [](std::span<const std::uint8_t> image) { return dongleFlash(image); }};
    // The wireless mouse never restarts: a receiver that comes back is paired with it as
    // long as its flash still holds the pairing page it had (a lost page, and it forgets the
    // mouse).
    auto paired = mouse ? std::make_shared<mouse::MouseFirmware>(*mouse) : nullptr;
    return plugUpgradable<PluggedDongle, dongle::DongleFactory>(
        backend, pathPrefix, family, factory,
        [paired](EmulatorBackend& b, const std::string& prefix, const dongle::DongleFactory& f,
                 std::span<const std::uint8_t> flash) {
            return dongle::plugDongle(b, prefix, f, holdsPairing(flash) ? paired : nullptr);
        },
        std::move(onBootLoader), std::move(onDongle));
}

}  // namespace telvik::sim::bootloader
