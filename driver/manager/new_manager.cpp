/*
 * Turns the family descriptions into drivers, in the order the passes will enumerate them, and
 * hands them to a new manager; that manager is given no pairing folder, so its receivers' pairing
 * pages stay in memory.
 */
#include "driver/families/families.hpp"
#include "driver/family/family_driver.hpp"
#include "driver/manager/manager.hpp"

namespace telvik::driver::manager {

std::vector<std::shared_ptr<Driver>> NewDrivers(hid::HidBackend& backend, const std::filesystem::path& pairingFolder) {
    std::vector<std::shared_ptr<Driver>> drivers;
    for (FamilyDescription& family : allFamilies(pairingFolder))
        drivers.push_back(NewFamilyDriver(backend, std::move(family)));
    return drivers;
}

std::unique_ptr<Manager> NewManager(hid::HidBackend& backend, DriverNotifier* notifier, ManagerOptions options) {
    return std::make_unique<Manager>(backend, notifier, NewDrivers(backend), options);
}

}  // namespace telvik::driver::manager
