#include "sim/bootloader/mouse_boot.hpp"

#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::sim::bootloader {

mouse::MouseFactory mouseFromFlash(std::span<const std::uint8_t> flash, mouse::MouseFactory factory) {
    const auto id = tools::readFirmwareIdentity(tools::FirmwareFamily::Mouse, flash);
    factory.FWID = id ? id->FWID : 0xFFFFFFFF;
    factory.FWVersion = id ? id->FWVersion : 0xFFFF;
    return factory;
}

PluggedMouse plugUpgradableMouse(EmulatorBackend& backend, const std::string& pathPrefix, mouse::MouseFactory factory,
                                 BootLoaderPlugged onBootLoader, MousePlugged onMouse) {
    auto cycle = std::make_shared<BootCycle>();
    cycle->model = mouseBootLoader();
    cycle->bootPath = bootPathOf(pathPrefix);
    cycle->appPaths = {pathPrefix + "/cfg", pathPrefix + "/ptr"};
    cycle->onBootLoader = std::move(onBootLoader);
    EmulatorBackend* b = &backend;
    cycle->plugApplication = [b, pathPrefix, factory, onMouse](const std::vector<std::uint8_t>& flash) {
        PluggedMouse back = plugWiredMouse(*b, pathPrefix, mouseFromFlash(flash, factory));
        if (onMouse) onMouse(back);
        return back.config;
    };
    PluggedMouse plugged = plugWiredMouse(backend, pathPrefix, factory);
    const auto image = tools::makeFirmwareImage(tools::FirmwareFamily::Mouse, {factory.FWID, factory.FWVersion});
    armBootCommand(backend, *plugged.config, cycle, applicationFlash(cycle->model, image));
    return plugged;
}

}  // namespace telvik::sim::bootloader
