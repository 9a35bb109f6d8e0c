#include "sim/bootloader/dongle_boot.hpp"

#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::sim::bootloader {

dongle::DongleFactory dongleFromFlash(std::span<const std::uint8_t> flash, dongle::DongleFactory factory) {
    const auto id = tools::readFirmwareIdentity(tools::FirmwareFamily::Dongle, flash);
    factory.FWID = id ? id->FWID : 0xFFFFFFFF;
    factory.FWVersion = id ? id->FWVersion : 0xFFFF;
    return factory;
}

PluggedDongle plugUpgradableDongle(EmulatorBackend& backend, const std::string& pathPrefix,
                                   dongle::DongleFactory factory, std::optional<mouse::MouseFactory> mouse,
                                   BootLoaderPlugged onBootLoader, DonglePlugged onDongle) {
    PluggedDongle plugged = dongle::plugDongle(backend, pathPrefix, factory, mouse);
    auto cycle = std::make_shared<BootCycle>();
    cycle->model = dongleBootLoader();
    cycle->bootPath = bootPathOf(pathPrefix);
    cycle->appPaths = {pathPrefix + "/cfg", pathPrefix + "/ptr"};
    cycle->onBootLoader = std::move(onBootLoader);
    EmulatorBackend* b = &backend;
    cycle->plugApplication = [b, pathPrefix, factory, paired = plugged.mouse,
                              onDongle](const std::vector<std::uint8_t>& flash) {
        PluggedDongle back = dongle::plugDongle(*b, pathPrefix, dongleFromFlash(flash, factory), paired);
        if (onDongle) onDongle(back);
        return back.config;
    };
    const auto image = tools::makeFirmwareImage(tools::FirmwareFamily::Dongle, {factory.FWID, factory.FWVersion});
    armBootCommand(backend, *plugged.config, cycle, dongleFlash(image));
    return plugged;
}

}  // namespace telvik::sim::bootloader
