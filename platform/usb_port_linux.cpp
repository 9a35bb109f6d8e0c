#include "platform/usb_port.hpp"

#include <filesystem>
#include <system_error>

namespace telvik::platform {

std::string usbPortOf(const std::string& hidPath) {
    // hidraw nodes: /dev/hidrawN, whose device in sysfs lies under the USB device's port.
    const std::filesystem::path node(hidPath);
    const std::string name = node.filename().string();
    if (name.rfind("hidraw", 0) != 0) return {};
    std::error_code ec;
    const auto device = std::filesystem::canonical(std::filesystem::path("/sys/class/hidraw") / name / "device", ec);
    if (ec) return {};
    return usbPortInDevicePath(device.string());
}

}  // namespace telvik::platform
