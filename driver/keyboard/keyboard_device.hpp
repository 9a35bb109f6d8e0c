// The session on one wired keyboard: the Device operations, each one a few keyboard commands
// (keyboard_commands.hpp) under the session lock, the flash ones through the shared flash
// writer. The reader reads every 10 ms and turns the keyboard's own state reports (a lighting
// key pressed on the keyboard) into ReadData calls; read errors are ignored, so an unplugged
// keyboard's session runs until the manager stops it.
#pragma once

#include <memory>

#include "driver/keyboard/keyboard_commands.hpp"
#include "driver/session/session.hpp"
#include "driver/upgrade_roles.hpp"

namespace telvik::driver::keyboard {

class KBDevice final : public session::ReaderSession, public BootLoaderEntry {
public:
    KBDevice(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device);

    // The 120 colours of the custom lighting block; empty (absent) when the read fails or
    // the block was never written.
    std::vector<LEDDefine> GetCustomLE() override;
    // Identity, version and lighting effect only.
    std::optional<DeviceInfo> GetDeviceInfo() override;
    bool Reset() override;
    bool SetCustomLE(const std::vector<LEDDefine>& leds) override;
    // Writes the key-map image; nothing is sent after it.
    bool SetKeyDefine(const Profile& p) override;
    // True only when the keyboard reports back the same seven fields; its answer carries no
    // Gain or Smooth, so a request with either is false even when the effect was applied.
    bool SetLEDEffect(const LEDEffect& e) override;
    // One live frame: eight reports, no answers.
    bool UpdateLE(const std::vector<LEDDefine>& leds) override;
    // Switches the keyboard into its boot loader; the boot loader's session writes the firmware.
    bool UpgradeFireware(const std::string& path, DriverNotifier* notifier) override;
    // True once it acknowledged the switch; false when it is closed or never answered.
    bool EnterBootLoader() override;
    BootLoaderEntry* bootLoaderEntry() override { return this; }

private:
    // Runs op(commands) under the session lock; `failure` at once when the handle is closed.
    template <class R, class Op>
    R withCommands(R failure, Op&& op) {
        return withDevice(std::move(failure), [&](hid::HidDevice& dev) {
            KeyboardCommands commands(dev);
            return op(commands);
        });
    }
};

}  // namespace telvik::driver::keyboard
