// Where a HID interface sits on the USB bus, so that a device that restarts (into its boot
// loader and back) can be recognised by its place when its identity changes.
#pragma once

#include <string>
#include <string_view>

namespace telvik::platform {

// The USB port chain of the device behind the HID interface at `hidPath` ("1-2.3": bus 1,
// port 2, port 3 of the hub there); empty when the system does not tell.
std::string usbPortOf(const std::string& hidPath);

// The port chain named by a device path of the system's device tree: the last component
// of the form "<bus>-<port>[.<port>...]" ("/sys/devices/pci0000:00/.../usb1/1-2/1-2.3/1-2.3:1.0/..."
// gives "1-2.3"); empty when there is none.
std::string usbPortInDevicePath(std::string_view devicePath);

}  // namespace telvik::platform
