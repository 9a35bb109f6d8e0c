// The session on one mouse, wired or reached through its receiver: the Device operations, each
// one a few mouse commands over the mouse's link (mouse_link.hpp) under the lock of the
// session that owns the handle, the flash ones through the shared flash writer. Every
// operation holds that lock for its whole length (a 4096-byte key-map write runs alone). Over
// its own interface the reader turns the mouse's status reports (a DPI or mode button pressed
// on it) into ReadData calls and ends quietly on a read error (the mouse is gone; the manager
// retires the session). Through a receiver the mouse is never started, stopped or upgraded
// (the receiver's reader forwards its reports), and its DPI stages and snipe entries carry the
// resolutions of the receiver's sensor table.
#pragma once

#include <memory>

#include "driver/mouse/mouse_link.hpp"
#include "driver/session/session.hpp"
#include "driver/upgrade_roles.hpp"

namespace telvik::driver::mouse {

class MouseDevice final : public session::UnsupportedDevice, public BootLoaderEntry {
public:
    explicit MouseDevice(std::shared_ptr<MouseLink> link);

    // The life of the session that owns the handle; through a receiver: Close succeeds and
    // does nothing, Start and Stop are not supported.
    Error Close() override;
    Error Start(DeviceNotifier* notifier) override;
    Error Stop() override;
    bool IsRun() override;

    std::optional<ConfigData> GetConfigData() override;
    // Empty when the mouse does not answer (or, through a receiver, its sensor is unknown).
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
    // Over its own interface: switches the mouse into its boot loader (EnterBootLoader); the
    // boot loader's session writes the firmware. Through a receiver: false.
    bool UpgradeFireware(const std::string& path, DriverNotifier* notifier) override;
    // True once the mouse acknowledged; false when it is closed, never answered or is
    // reached through a receiver.
    bool EnterBootLoader() override;
    BootLoaderEntry* bootLoaderEntry() override { return link_->owner() ? this : nullptr; }

private:
    // Runs op(commands) over the link; `failure` at once when the handle is closed.
    template <class R, class Op>
    R withCommands(R failure, Op&& op) {
        R result = failure;
        if (!link_->run([&](MouseCommands& commands) { result = op(commands); })) return failure;
        return result;
    }

    const std::shared_ptr<MouseLink> link_;
};

}  // namespace telvik::driver::mouse
