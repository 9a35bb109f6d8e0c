// The wired keyboard driver ("KB"): claims the keyboard's configuration interface and opens
// sessions on it. The commands live in keyboard_commands.hpp, the Device operations in
// keyboard_device.hpp.
#pragma once

#include <memory>

#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/keyboard/keyboard_protocol.hpp"

namespace telvik::driver::keyboard {

class KBDriver final : public Driver {
public:
    explicit KBDriver(hid::HidBackend& backend) : backend_(backend) {}

    DriverInfo Info() const override { return driverInfo(); }
    // Opens the interface by its path; a new, unstarted KBDevice.
    OpenResult Open(const HidDeviceInfo& hid) override;

private:
    hid::HidBackend& backend_;
};

// The keyboard driver over a HID backend that outlives it.
std::shared_ptr<Driver> NewKBDriver(hid::HidBackend& backend);

}  // namespace telvik::driver::keyboard
