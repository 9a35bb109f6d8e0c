#include "platform/usb_port.hpp"

namespace telvik::platform {

// The interface paths hidapi gives here name the device instance, not its port; the device
// manager then tells boot loaders apart by serial number or by the identity they report.
std::string usbPortOf(const std::string&) { return {}; }

}  // namespace telvik::platform
