/*
 * Turns a family description into a working driver, with the HID backend doing the opening.
 */
#include "driver/family/family_driver.hpp"

#include "driver/family/open_failure.hpp"

namespace telvik::driver {

Driver::OpenResult FamilyDriver::Open(const HidDeviceInfo& hid) {
    hid::OpenResult opened = backend_.Open(hid.Path);
    if (!opened.device) return openFailure(opened);
    // The session factory takes over the open handle; an empty error means success.
    return {family_.openSession(hid, std::move(opened.device)), {}};
}

std::shared_ptr<Driver> NewFamilyDriver(hid::HidBackend& backend, FamilyDescription family) {
    return std::make_shared<FamilyDriver>(backend, std::move(family));
}

}  // namespace telvik::driver
