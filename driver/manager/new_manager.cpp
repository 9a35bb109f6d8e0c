#include "driver/keyboard/keyboard_driver.hpp"
#include "driver/dongle/dongle_driver.hpp"
#include "driver/manager/manager.hpp"
#include "driver/bootloader/bootloader_device.hpp"
#include "driver/bootloader/pairing_store.hpp"
#include "driver/mouse/mouse_driver.hpp"

namespace telvik::driver::manager {

std::vector<std::shared_ptr<Driver>> NewDrivers(hid::HidBackend& backend, const std::filesystem::path& pairingFolder) {
    std::vector<std::shared_ptr<Driver>> drivers;
    // In the order a pass enumerates them: the boot loader first (a device in its boot loader
    // is claimed as such), then keyboard, mouse and dongle.
    drivers.push_back(bootloader::NewBootV1Driver(backend, std::make_shared<bootloader::PairingStore>(pairingFolder)));
    drivers.push_back(keyboard::NewKBDriver(backend));
    drivers.push_back(mouse::NewMouseDriver(backend));
    drivers.push_back(dongle::NewDongleDriver(backend));
    return drivers;
}

std::unique_ptr<Manager> NewManager(hid::HidBackend& backend, DriverNotifier* notifier, ManagerOptions options) {
    return std::make_unique<Manager>(backend, notifier, NewDrivers(backend), options);
}

}  // namespace telvik::driver::manager
