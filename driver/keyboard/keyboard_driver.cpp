/*
 * Opens the HID path through the backend and moves the handle into a new shared KBDevice;
 * openFailure turns a failed open into the driver's own result.
 */
#include "driver/keyboard/keyboard_driver.hpp"
#include "driver/open_failure.hpp"

#include "driver/keyboard/keyboard_device.hpp"

namespace telvik::driver::keyboard {

Driver::OpenResult KBDriver::Open(const HidDeviceInfo& hid) {
    hid::OpenResult opened = backend_.Open(hid.Path);
    if (!opened.device) return openFailure(opened);
    return {std::make_shared<KBDevice>(hid, std::move(opened.device)), {}};
}

std::shared_ptr<Driver> NewKBDriver(hid::HidBackend& backend) { return std::make_shared<KBDriver>(backend); }

}  // namespace telvik::driver::keyboard
