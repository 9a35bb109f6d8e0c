/*
 * Builds, once, the description by which the keyboard is matched, read and opened. State reports
 * are decoded into DeviceInfo records, and opening wraps a HID device in a KBDevice, which takes
 * its framing and reader settings from this same description.
 */
#include "driver/keyboard/keyboard_family.hpp"

#include "driver/keyboard/keyboard_commands.hpp"
#include "driver/keyboard/keyboard_device.hpp"

namespace telvik::driver::keyboard {

const FamilyDescription& keyboardFamily() {
    static const FamilyDescription family = [] {
        FamilyDescription f;
        f.name = "KB";
        f.interfaces = {{0x32C2, 0x0015, 0xFF0F, 0x0001}};
        f.framing = kFraming;
        f.reader = session::ReaderConfig{.readTimeoutMs = 10, .reportTypes = {kCmdState}, .endOnReadError = false};
        f.decodeReport = [](std::span<const std::uint8_t> report,
                            const std::string& path) -> std::optional<session::ReaderReport> {
            auto info = parseDeviceInfo(report);
            if (!info) return std::nullopt;
            return session::ReaderReport{path, std::move(*info)};
        };
        // flashLayout() returns a function-local static, so this pointer stays valid after the
        // lambda returns.
        f.flash = &flashLayout();
        f.openSession = [](const HidDeviceInfo& hid, std::unique_ptr<hid::HidDevice> device) -> std::shared_ptr<Device> {
            return std::make_shared<KBDevice>(hid, std::move(device));
        };
        return f;
    }();
    return family;
}

}  // namespace telvik::driver::keyboard
