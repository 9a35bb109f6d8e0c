/*
 * Connects the wired keyboard to the shared restart cycle by giving plugUpgradable the keyboard's
 * loader model, interface suffixes, flash builder and plug function. The identity of a returning
 * keyboard is derived from flash by runningFlash.
 */
#include "sim/bootloader/keyboard_boot.hpp"

namespace telvik::sim::bootloader {

keyboard::KeyboardFactory keyboardFromFlash(std::span<const std::uint8_t> flash, keyboard::KeyboardFactory factory) {
    return runningFlash(tools::FirmwareFamily::Keyboard, flash, std::move(factory));
}

PluggedKeyboard plugUpgradableKeyboard(EmulatorBackend& backend, const std::string& pathPrefix,
                                       keyboard::KeyboardFactory factory, BootLoaderPlugged onBootLoader,
                                       KeyboardPlugged onKeyboard) {
    // This loader model has BeginsAndEnds false, so an upgrade here works without a begin, an
    // erase or an end, and commits carry at most 128 bytes.
    const FamilyBoot family{
        keyboardBootLoader(), tools::FirmwareFamily::Keyboard, {"/cfg", "/kbd"},
        [](std::span<const std::uint8_t> image) { return applicationFlash(keyboardBootLoader(), image); }};
    return plugUpgradable<PluggedKeyboard, keyboard::KeyboardFactory>(
        backend, pathPrefix, family, factory,
        [](EmulatorBackend& b, const std::string& prefix, const keyboard::KeyboardFactory& f,
           std::span<const std::uint8_t>) {
            // The flash argument is ignored because the factory is all that plugging a wired
            // keyboard takes.
            return plugWiredKeyboard(b, prefix, f);
        },
        std::move(onBootLoader), std::move(onKeyboard));
}

}  // namespace telvik::sim::bootloader
