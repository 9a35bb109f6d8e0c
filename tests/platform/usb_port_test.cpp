// Where a HID interface sits on the USB bus, read from its device's path in the system's
// device tree.
#include <gtest/gtest.h>

#include "platform/usb_port.hpp"

namespace telvik::platform {
namespace {

TEST(UsbPort, TheLastPortChainOfTheDevicePath) {
    struct Case {
        const char* path;
        const char* port;
    } cases[] = {
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:32C2:0024.0001", "1-2"},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.4/3-1.4.2/3-1.4.2:1.1/0003:32C2:001B.000A", "3-1.4.2"},
        {"/sys/devices/virtual/misc/uhid/0003:32C2:0024.0002", ""},  // no USB device above it
        {"/sys/devices/pci0000:00/usb1/1-/x", ""},
        {"/sys/devices/pci0000:00/usb1/1-2./x", ""},
        {"/sys/devices/pci0000:00/usb1/-2/x", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(usbPortInDevicePath(c.path), c.port) << c.path;
}

TEST(UsbPort, NothingForAPathThatIsNoHidrawNode) {
    EXPECT_EQ(usbPortOf("sim/mouse0/cfg"), "");
    EXPECT_EQ(usbPortOf("/dev/hidraw-none-such"), "");
}

}  // namespace
}  // namespace telvik::platform
