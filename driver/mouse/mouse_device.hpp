// The session on one wired mouse: the Device operations, each one a few mouse commands
// (mouse_commands.hpp) under the session lock, the flash ones through the shared flash
// writer. Every operation holds the session lock for its whole length (a 4096-byte key-map
// write runs alone); the reader turns the mouse's own status reports (a DPI or mode button
// pressed on the mouse) into ReadData calls and ends quietly on a read error (the mouse is
// gone; the manager retires the session).
#pragma once

#include <memory>

#include "driver/mouse/mouse_commands.hpp"
#include "driver/session/session.hpp"
#include "driver/upgrade_roles.hpp"

namespace telvik::driver::mouse {

class MouseDevice final : public session::ReaderSession, public BootLoaderEntry {
public:
    MouseDevice(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device);

    std::optional<ConfigData> GetConfigData() override;
    std::vector<DPI> GetDPI() override;
    std::optional<DeviceInfo> GetDeviceInfo() override;
    bool Reset() override;
    bool SetAdvanceSetting(const AdvanceSetting& s) override;
    bool SetConfigData(const ConfigData& c) override;
    // At most 8 stages and exactly 4 mode stages; other lists are refused without traffic.
    bool SetDPI(const std::vector<DPI>& dpis, const std::vector<std::uint64_t>& levels) override;
    bool SetKeyDefine(const Profile& p) override;
    // True only when the mouse reports back the same seven fields.
    bool SetLEDEffect(const LEDEffect& e) override;
    bool SetMode(std::uint8_t mode) override;
    // Exactly 4 codes in each list; other lists are refused without traffic.
    bool SetReportRate(const std::vector<std::uint64_t>& usb, const std::vector<std::uint64_t>& wl) override;
    // Switches the mouse into its boot loader (EnterBootLoader); the boot loader's session
    // writes the firmware.
    bool UpgradeFireware(const std::string& path, DriverNotifier* notifier) override;
    // True once the mouse acknowledged; false when it is closed or never answered.
    bool EnterBootLoader() override;
    BootLoaderEntry* bootLoaderEntry() override { return this; }

private:
    // Runs op(commands) under the session lock; `failure` at once when the handle is closed.
    template <class R, class Op>
    R withCommands(R failure, Op&& op) {
        return withDevice(std::move(failure), [&](hid::HidDevice& dev) {
            MouseCommands commands(dev);
            return op(commands);
        });
    }
};

}  // namespace telvik::driver::mouse
