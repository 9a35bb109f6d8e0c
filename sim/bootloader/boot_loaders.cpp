/*
 * Builds the flash contents a boot loader starts with and plugs it into the backend. The detach
 * callback installed here reads the firmware's state to decide whether leaving the bus meant
 * starting the application, and passes on the flash if so.
 */
#include "sim/bootloader/boot_loaders.hpp"

#include <algorithm>

namespace telvik::sim::bootloader {

driver::HidDeviceInfo bootLoaderInfo(std::string path) {
    driver::HidDeviceInfo info = hidInfo(std::move(path), 0x32C2, 0x001B, 0xFF0E, 0x0001);
    info.Manufacturer = "TELVIK";
    info.Product = "TELVIK Boot Loader";
    return info;
}

std::vector<std::uint8_t> applicationFlash(const BootLoaderModel& model, std::span<const std::uint8_t> image) {
    std::vector<std::uint8_t> flash(image.begin(), image.end());
    flash.resize(model.FlashBytes, 0xFF);
    return flash;
}

std::vector<std::uint8_t> factoryPairingPage() {
    std::vector<std::uint8_t> page(kPairingPageBytes);
    // The product is cut to a byte: entry 0 is 0xC3 and entry 1 is 0xC3 ^ 0x1D = 0xDE. As 29 is
    // odd, all 256 entries differ.
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(0xC3 ^ (i * 29));
    return page;
}

std::vector<std::uint8_t> dongleFlash(std::span<const std::uint8_t> image, std::span<const std::uint8_t> pairing) {
    std::vector<std::uint8_t> flash = applicationFlash(dongleBootLoader(), image);
    const std::vector<std::uint8_t> page = pairing.empty() ? factoryPairingPage()
                                                           : std::vector<std::uint8_t>(pairing.begin(), pairing.end());
    // A longer pairing is cut to the page; a shorter one leaves the rest of the page as
    // applicationFlash filled it.
    const std::size_t n = std::min(page.size(), kPairingPageBytes);
    std::copy_n(page.begin(), n, flash.begin() + kPairingPageAt);
    return flash;
}

std::shared_ptr<VirtualDevice> plugBootLoader(EmulatorBackend& backend, std::string path,
                                              std::shared_ptr<BootLoaderFirmware> firmware, StartApplication onStart) {
    auto device = backend.plug(bootLoaderInfo(std::move(path)), firmware);
    // The callback does not keep the firmware alive by itself; once the firmware is gone, a detach
    // starts nothing.
    std::weak_ptr<BootLoaderFirmware> weak = firmware;
    device->setOnDetach([weak, onStart = std::move(onStart)](VirtualDevice&) {
        auto fw = weak.lock();
        if (!fw || !fw->state().AppStarted || !onStart) return;  // vanished: it comes back as it was
        onStart(fw->flash());
    });
    return device;
}

}  // namespace telvik::sim::bootloader
