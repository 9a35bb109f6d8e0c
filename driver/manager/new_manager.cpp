#include "driver/keyboard/keyboard_driver.hpp"
#include "driver/manager/manager.hpp"
#include "driver/mouse/mouse_driver.hpp"

namespace telvik::driver::manager {

std::vector<std::shared_ptr<Driver>> NewDrivers(hid::HidBackend& backend) {
    std::vector<std::shared_ptr<Driver>> drivers;
    // In the order a pass enumerates them: (boot loader,) keyboard, mouse (, dongle).
    drivers.push_back(keyboard::NewKBDriver(backend));
    drivers.push_back(mouse::NewMouseDriver(backend));
    return drivers;
}

std::unique_ptr<Manager> NewManager(hid::HidBackend& backend, DriverNotifier* notifier, ManagerOptions options) {
    return std::make_unique<Manager>(backend, notifier, NewDrivers(backend), options);
}

}  // namespace telvik::driver::manager
