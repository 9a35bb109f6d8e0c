// The device list as the manager publishes it: an immutable snapshot of the records, and a
// view of it with each device's last reported state (from its reports and after set
// operations), which is what readers get. Records are replaced, never edited, so readers
// (GetDeviceList, GetDeviceData, routing lookups) need no more than a short look at the
// current pointer and never wait for a refresh pass. Also the list of unusable interfaces,
// and waiting for a publication or for the end of a number of passes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver::manager {

class DeviceList {
public:
    DeviceList();

    // Publishes a list of records (the caller serialises writers: the manager lock).
    void publish(std::shared_ptr<const DeviceMap> map);
    // The records as published, without reported states; and one of them, or null.
    std::shared_ptr<const DeviceMap> listed() const;
    std::shared_ptr<const DeviceData> listed(const std::string& key) const;
    // The published records with the devices' current states. Never null.
    std::shared_ptr<const DeviceMap> view() const;
    // The listed record of `key` takes `info` as the device's current state; what the report
    // leaves out of the identity stays as the device said when it was listed.
    void updateInfo(const std::string& key, const DeviceInfo& info);

    // Replaces the unusable interfaces; false when the list is the same as before.
    bool setUnusable(const std::vector<UnusableDevice>& list);
    std::vector<UnusableDevice> unusable() const;

    // While closing, waiters give up (the manager stops).
    void setClosing(bool closing);
    // Waits for a view for which `until` holds (checked at once and after each
    // publication); null when the deadline passes or the list closes first.
    std::shared_ptr<const DeviceMap> waitFor(const std::function<bool(const DeviceMap&)>& until,
                                             std::chrono::steady_clock::time_point deadline) const;
    // A refresh pass has ended (whether or not it published anything).
    void passEnded();
    // Waits until `passes` passes have ended and returns the view; null as waitFor.
    std::shared_ptr<const DeviceMap> waitForPasses(std::uint64_t passes,
                                                   std::chrono::steady_clock::time_point deadline) const;

private:
    // view_ from devices_ and infos_; mutex_ held.
    void rebuildViewLocked();

    mutable std::mutex mutex_;
    std::shared_ptr<const DeviceMap> devices_;
    // The state each device reported last, for the record it was reported for.
    struct CurrentInfo {
        std::shared_ptr<const DeviceData> listed;
        std::shared_ptr<const DeviceInfo> info;
    };
    std::map<std::string, CurrentInfo> infos_;
    std::shared_ptr<const DeviceMap> view_;
    std::vector<UnusableDevice> unusable_;
    // Signalled whenever view_ changes, a pass ends or the list closes.
    mutable std::condition_variable published_;
    bool closing_ = false;
    std::uint64_t passes_ = 0;
};

}  // namespace telvik::driver::manager
