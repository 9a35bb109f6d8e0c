// The one driver every device family runs on: it claims the interfaces of a family's
// description and opens the family's session on one of them.
#pragma once

#include <memory>

#include "driver/family/family_description.hpp"
#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"

namespace telvik::driver {

class FamilyDriver final : public Driver {
public:
    FamilyDriver(hid::HidBackend& backend, FamilyDescription family)
        : backend_(backend), family_(std::move(family)) {}

    DriverInfo Info() const override { return family_.info(); }
    // Opens the interface by its path; a new, unstarted session of the family.
    OpenResult Open(const HidDeviceInfo& hid) override;
    bool ClaimsBootLoaders() const override { return family_.bootLoaders; }

    const FamilyDescription& family() const { return family_; }

private:
    hid::HidBackend& backend_;
    const FamilyDescription family_;
};

// The driver of `family` over a HID backend that outlives it.
std::shared_ptr<Driver> NewFamilyDriver(hid::HidBackend& backend, FamilyDescription family);

}  // namespace telvik::driver
