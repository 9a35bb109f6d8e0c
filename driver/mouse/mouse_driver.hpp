// The wired mouse driver: claims the mouse's configuration interface and opens sessions on
// it. The commands live in mouse_commands.hpp, the Device operations in mouse_device.hpp.
#pragma once

#include <memory>

#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/mouse/mouse_commands.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::mouse {

class MouseDriver final : public Driver {
public:
    explicit MouseDriver(hid::HidBackend& backend) : backend_(backend) {}

    DriverInfo Info() const override { return driverInfo(); }
    // Opens the interface by its path; a new, unstarted MouseDevice.
    OpenResult Open(const HidDeviceInfo& hid) override;

private:
    hid::HidBackend& backend_;
};

// The mouse driver over a HID backend that outlives it.
std::shared_ptr<Driver> NewMouseDriver(hid::HidBackend& backend);

}  // namespace telvik::driver::mouse
