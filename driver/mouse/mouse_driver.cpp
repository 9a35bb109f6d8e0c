/*
 * Opens the HID path through the backend and hands the handle to a new session that owns it; a
 * failed open returns an error and no session.
 */
#include "driver/mouse/mouse_driver.hpp"
#include "driver/open_failure.hpp"

#include "driver/mouse/mouse_device.hpp"

namespace telvik::driver::mouse {

Driver::OpenResult MouseDriver::Open(const HidDeviceInfo& hid) {
    hid::OpenResult opened = backend_.Open(hid.Path);
    if (!opened.device) return openFailure(opened);
    return {std::make_shared<MouseDevice>(hid, std::move(opened.device)), {}};
}

std::shared_ptr<Driver> NewMouseDriver(hid::HidBackend& backend) { return std::make_shared<MouseDriver>(backend); }

}  // namespace telvik::driver::mouse
