// The boot loader driver and its session. BootV1Driver claims the interface a device
// presents after restarting into its boot loader; BootV1Device tells which application the
// flash holds (so the manager lists the boot loader under that model) and writes, reads
// back, verifies and starts a new firmware image, reporting progress 0-50 while writing and
// 50-100 while reading back. It has no reader and supports no other operation.
#pragma once

#include <memory>
#include <string>

#include "driver/bootloader/bootloader_protocol.hpp"
#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/session/session.hpp"
#include "driver/upgrade_outcome.hpp"

namespace telvik::driver::bootloader {

class BootV1Driver final : public Driver {
public:
    explicit BootV1Driver(hid::HidBackend& backend) : backend_(backend) {}

    DriverInfo Info() const override { return driverInfo(); }
    // Opens the interface by its path; a new BootV1Device (never started).
    OpenResult Open(const HidDeviceInfo& hid) override;

private:
    hid::HidBackend& backend_;
};

std::shared_ptr<Driver> NewBootV1Driver(hid::HidBackend& backend);

class BootV1Device final : public session::HidSession {
public:
    BootV1Device(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device);

    // The application identity the flash holds (FWID and FWVersion only); FWID 0 when it is
    // not recognised; absent when the handle is closed or a read fails.
    std::optional<DeviceInfo> GetDeviceInfo() override;
    // Upgrade() reduced to its flag.
    bool UpgradeFireware(const std::string& path, DriverNotifier* notifier) override;

    // Writes the image file at `path` with progress reported to `notifier` (when given)
    // under this interface's Path, then starts it. The whole upgrade runs under the session
    // lock. The outcome says where it stopped: NoFile (unreadable), BadImage (empty),
    // ImageTooLarge (beyond the boot loader's application area, nothing written),
    // DeviceVanished (the handle is closed), WriteFailed (a command failed; the application
    // area may be partly written and the boot loader stays), VerifyFailed.
    UpgradeOutcome Upgrade(const std::string& path, DriverNotifier* notifier);

    // The parameters the last upgrade attempt set (all zero in a new session).
    UpgradeParameters parameters();

private:
    UpgradeParameters params_;  // guarded by the session lock
};

}  // namespace telvik::driver::bootloader
