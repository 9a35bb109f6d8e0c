/*
 * Passes the device manager's reports on to one listener that can come and go while the manager
 * runs. A Listening object registers the listener for its own lifetime, and each report goes
 * through forward to that listener's method of the same name.
 */
#include "app/events/device_events.hpp"

#include <mutex>
#include <stdexcept>

#include "app/panic.hpp"

namespace telvik::app {

DeviceEvents::Listening::Listening(DeviceEvents& events, driver::DriverNotifier& listener) : events_(events) {
    std::unique_lock lock(events_.mu_);
    // A second listener is refused, not swapped in. As the constructor throws, its destructor
    // never runs and the first listener stays registered.
    if (events_.listener_) throw std::logic_error("device events: a listener listens already");
    events_.listener_ = &listener;
}

DeviceEvents::Listening::~Listening() {
    std::unique_lock lock(events_.mu_);
    events_.listener_ = nullptr;
}

void DeviceEvents::DeviceChanged(const std::string& key, const driver::DeviceInfo& info) {
    forward([&](driver::DriverNotifier& n) { n.DeviceChanged(key, info); });
}

void DeviceEvents::DeviceListChanged(const driver::DeviceMap& list) {
    forward([&](driver::DriverNotifier& n) { n.DeviceListChanged(list); });
}

void DeviceEvents::Panic() {
    forward([](driver::DriverNotifier& n) { n.Panic(); });
    // Reached only if forward returns; a listener whose Panic does not return ends things before
    // this.
    panicDump("panic: device manager task failed");
}

void DeviceEvents::UpgradeProgress(const std::string& key, std::int64_t percent) {
    forward([&](driver::DriverNotifier& n) { n.UpgradeProgress(key, percent); });
}

void DeviceEvents::UnusableDevicesChanged(const std::vector<driver::UnusableDevice>& list) {
    forward([&](driver::DriverNotifier& n) { n.UnusableDevicesChanged(list); });
}

}  // namespace telvik::app
