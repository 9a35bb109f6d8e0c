/*
 * Runs each device operation as a short sequence of keyboard commands under the session lock, with
 * a failure value when the device is closed. Data to be written is encoded before the lock is
 * taken, so the lock covers only the traffic. The key map fills flash from 0x0000 to 0x0FFF and
 * the custom lighting block starts at 0x1000, so the two do not overlap.
 */
#include "driver/keyboard/keyboard_device.hpp"

#include "driver/keyboard/keyboard_family.hpp"
#include "driver/keyboard/keyboard_image.hpp"

namespace telvik::driver::keyboard {
// keyboardFamily() also holds the callback that constructs this class. Constructing a KBDevice
// while that static object is still being built would re-enter its initialisation, so the callback
// is only stored there, not called.
KBDevice::KBDevice(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device)
    : ReaderSession(std::move(hid), std::move(device), keyboardFamily().framing, *keyboardFamily().reader,
                    keyboardFamily().decodeReport) {}

std::optional<DeviceInfo> KBDevice::GetDeviceInfo() {
    return withCommands(std::optional<DeviceInfo>{}, [](KeyboardCommands& cmd) { return cmd.GetDeviceInfo(); });
}

bool KBDevice::SetLEDEffect(const LEDEffect& e) {
    return withCommands(false, [&](KeyboardCommands& cmd) {
        auto info = cmd.SetLEDEffect(e);
        // Fields are masked when sent, so an out-of-range value fails here: Brightness 9 goes out
        // as 1 and cannot compare equal.
        return info && info->LEDEffect == e;
    });
}

std::vector<LEDDefine> KBDevice::GetCustomLE() {
    return withCommands(std::vector<LEDDefine>{}, [](KeyboardCommands& cmd) {
        auto block = cmd.flash().read(kCustomLEAddress, kCustomLESize);
        if (!block) return std::vector<LEDDefine>{};
        auto leds = decodeCustomLE(*block);
        return leds ? std::move(*leds) : std::vector<LEDDefine>{};
    });
}

bool KBDevice::SetCustomLE(const std::vector<LEDDefine>& leds) {
    // The whole block is replaced: an LED missing from the list is written as colour word 0.
    const std::vector<std::uint8_t> block = encodeCustomLE(leds);
    return withCommands(false, [&](KeyboardCommands& cmd) { return cmd.flash().write(kCustomLEAddress, block); });
}

bool KBDevice::SetKeyDefine(const Profile& p) {
    const std::vector<std::uint8_t> image = encodeFlashData(p);
    return withCommands(false, [&](KeyboardCommands& cmd) { return cmd.flash().write(kKeyMapAddress, image); });
}

bool KBDevice::UpdateLE(const std::vector<LEDDefine>& leds) {
    const std::vector<std::uint8_t> frame = encodeUpdateLE(leds);
    return withCommands(false, [&](KeyboardCommands& cmd) { return cmd.UpdateLE(frame); });
}

bool KBDevice::Reset() {
    return withCommands(false, [](KeyboardCommands& cmd) { return cmd.Reset(); });
}

bool KBDevice::EnterBootLoader() {
    return withCommands(false, [](KeyboardCommands& cmd) { return cmd.Boot(); });
}

// Path and notifier are unused; true means the switch was acknowledged, not that firmware was
// written.
bool KBDevice::UpgradeFireware(const std::string&, DriverNotifier*) { return EnterBootLoader(); }

}  // namespace telvik::driver::keyboard
