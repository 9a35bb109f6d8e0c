// The session on one USB dongle: its identity with the identity and link state of the paired
// mouse and keyboard, the switch to its boot loader, and the reader that passes the dongle's
// unsolicited reports up: link reports (0x20) under the dongle's Path, the paired mouse's
// state reports (0x60) under Path + "_mouse", the key of the mouse's own entry.
//
// The mouse behind the dongle has no interface of its own: its link (dongle_mouse_link.hpp)
// sends its relays over this session's handle under this session's lock, through withHandle().
#pragma once

#include <memory>
#include <string>

#include "driver/dongle/dongle_commands.hpp"
#include "driver/session/session.hpp"
#include "driver/upgrade_roles.hpp"

namespace telvik::driver::dongle {

// The key the paired mouse's reports and entry go under.
inline constexpr const char* kMouseKeySuffix = "_mouse";
std::string mouseKeyOf(const std::string& dongleKey);

class DongleDevice final : public session::ReaderSession,
                           public BootLoaderEntry,
                           public std::enable_shared_from_this<DongleDevice> {
public:
    DongleDevice(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device);
    ~DongleDevice() override;

    // All or nothing over four exchanges: the dongle's model, the link state, the paired
    // mouse's and the paired keyboard's identities.
    std::optional<DeviceInfo> GetDeviceInfo() override;
    // Switches the dongle into its boot loader; the boot loader's session writes the firmware.
    bool UpgradeFireware(const std::string& path, DriverNotifier* notifier) override;
    // True once it acknowledged the switch; false when it is closed or never answered.
    bool EnterBootLoader() override;
    BootLoaderEntry* bootLoaderEntry() override { return this; }
    // The paired mouse's entry goes under Path + "_mouse"; its session relays through this
    // one (the dongle must be owned by a shared_ptr, as the driver makes it).
    std::string pairedMouseKey() const override { return mouseKeyOf(hid().Path); }
    std::shared_ptr<Device> pairedMouseSession() override;

    // Runs op(commands) under this session's lock with its handle; `failure` at once when the
    // dongle is closed.
    template <class R, class Op>
    R withRelay(R failure, Op&& op) {
        return withDevice(std::move(failure), [&](hid::HidDevice& dev) {
            DongleCommands commands(dev);
            return op(commands);
        });
    }
    // The same with the bare handle: the paired mouse's link (dongle_mouse_link.hpp) relays
    // its commands here.
    template <class R, class Op>
    R withHandle(R failure, Op&& op) {
        return withDevice(std::move(failure), std::forward<Op>(op));
    }
};

}  // namespace telvik::driver::dongle
