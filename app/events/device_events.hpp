// The device manager's reports on their way to the application. The manager is created with
// this relay, and the event pusher, which reads the manager (the DPI indicator's stage
// tables, the list after an upgrade), is created after the manager and listens here from
// its construction to its end: so neither needs the other set late. Nothing reports before
// the manager starts, and the pusher listens before that; a report with no listener (after
// the pusher has gone) is dropped, a fault still ends the program.
#pragma once

#include <shared_mutex>

#include "driver/interfaces.hpp"

namespace telvik::app {

class DeviceEvents final : public driver::DriverNotifier {
public:
    DeviceEvents() = default;
    DeviceEvents(const DeviceEvents&) = delete;
    DeviceEvents& operator=(const DeviceEvents&) = delete;

    // The listener hears every report for as long as this lives; one listener at a time.
    // Its end waits for a report being handed to the listener.
    class Listening {
    public:
        Listening(DeviceEvents& events, driver::DriverNotifier& listener);
        ~Listening();
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;

    private:
        DeviceEvents& events_;
    };

    void DeviceChanged(const std::string& key, const driver::DeviceInfo& info) override;
    void DeviceListChanged(const driver::DeviceMap& list) override;
    [[noreturn]] void Panic() override;
    void UpgradeProgress(const std::string& key, std::int64_t percent) override;
    void UnusableDevicesChanged(const std::vector<driver::UnusableDevice>& list) override;

private:
    template <class F>
    void forward(F&& f) {
        std::shared_lock lock(mu_);
        if (listener_) f(*listener_);
    }

    // Reports come on several of the manager's queues at once: they share the lock.
    std::shared_mutex mu_;
    driver::DriverNotifier* listener_ = nullptr;
};

}  // namespace telvik::app
