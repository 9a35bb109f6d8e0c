/*
 * Opens the HID path through the borrowed backend and hands the device to a new DongleDevice, or
 * returns the open failure; the backend must outlive the driver.
 */
#include "driver/dongle/dongle_driver.hpp"
#include "driver/open_failure.hpp"

#include "driver/dongle/dongle_device.hpp"

namespace telvik::driver::dongle {

Driver::OpenResult DongleDriver::Open(const HidDeviceInfo& hid) {
    hid::OpenResult opened = backend_.Open(hid.Path);
    if (!opened.device) return openFailure(opened);
    return {std::make_shared<DongleDevice>(hid, std::move(opened.device)), {}};
}

std::shared_ptr<Driver> NewDongleDriver(hid::HidBackend& backend) { return std::make_shared<DongleDriver>(backend); }

}  // namespace telvik::driver::dongle
