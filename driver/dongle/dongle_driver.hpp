// The dongle driver: claims the receiver's configuration interface and opens sessions on it.
// The commands live in dongle_commands.hpp, the Device operations in dongle_device.hpp and,
// for the mouse reached through the dongle, dongle_mouse_device.hpp.
#pragma once

#include <memory>

#include "driver/dongle/dongle_protocol.hpp"
#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"

namespace telvik::driver::dongle {

class DongleDriver final : public Driver {
public:
    explicit DongleDriver(hid::HidBackend& backend) : backend_(backend) {}

    DriverInfo Info() const override { return driverInfo(); }
    // Opens the interface by its path; a new, unstarted DongleDevice.
    OpenResult Open(const HidDeviceInfo& hid) override;

private:
    hid::HidBackend& backend_;
};

// The dongle driver over a HID backend that outlives it.
std::shared_ptr<Driver> NewDongleDriver(hid::HidBackend& backend);

}  // namespace telvik::driver::dongle
