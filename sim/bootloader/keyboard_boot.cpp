#include "sim/bootloader/keyboard_boot.hpp"

#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::sim::bootloader {

keyboard::KeyboardFactory keyboardFromFlash(std::span<const std::uint8_t> flash, keyboard::KeyboardFactory factory) {
    const auto id = tools::readFirmwareIdentity(tools::FirmwareFamily::Keyboard, flash);
    factory.FWID = id ? id->FWID : 0xFFFFFFFF;
    factory.FWVersion = id ? id->FWVersion : 0xFFFF;
    return factory;
}

PluggedKeyboard plugUpgradableKeyboard(EmulatorBackend& backend, const std::string& pathPrefix,
                                       keyboard::KeyboardFactory factory, BootLoaderPlugged onBootLoader,
                                       KeyboardPlugged onKeyboard) {
    auto cycle = std::make_shared<BootCycle>();
    cycle->model = keyboardBootLoader();
    cycle->bootPath = bootPathOf(pathPrefix);
    cycle->appPaths = {pathPrefix + "/cfg", pathPrefix + "/kbd"};
    cycle->onBootLoader = std::move(onBootLoader);
    EmulatorBackend* b = &backend;
    cycle->plugApplication = [b, pathPrefix, factory, onKeyboard](const std::vector<std::uint8_t>& flash) {
        PluggedKeyboard back = plugWiredKeyboard(*b, pathPrefix, keyboardFromFlash(flash, factory));
        if (onKeyboard) onKeyboard(back);
        return back.config;
    };
    PluggedKeyboard plugged = plugWiredKeyboard(backend, pathPrefix, factory);
    const auto image = tools::makeFirmwareImage(tools::FirmwareFamily::Keyboard, {factory.FWID, factory.FWVersion});
    armBootCommand(backend, *plugged.config, cycle, applicationFlash(cycle->model, image));
    return plugged;
}

}  // namespace telvik::sim::bootloader
