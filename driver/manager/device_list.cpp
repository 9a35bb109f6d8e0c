/*
 * Keeps the published device map and a view of it in which newer status reports replace the listed
 * info. One mutex guards all state, while readers receive shared snapshots that are replaced
 * rather than edited, so they can use them without the lock. Every change to the map or a device's
 * info rebuilds the view and wakes the waiting threads, which test their condition again; closing
 * ends their wait with null.
 */
#include "driver/manager/device_list.hpp"

#include <algorithm>

namespace telvik::driver::manager {
namespace {

bool sameUnusable(const UnusableDevice& a, const UnusableDevice& b) {
    return a.Path == b.Path && a.Reason == b.Reason && a.FWID == b.FWID && a.FWVersion == b.FWVersion &&
           a.Driver == b.Driver;
}

}  // namespace

// view_ is initialised from devices_, so devices_ has to be declared first in the class. Neither
// pointer starts null, and the other methods dereference them unchecked, so publish must not be
// given null either.
DeviceList::DeviceList() : devices_(std::make_shared<const DeviceMap>()), view_(devices_) {}

void DeviceList::publish(std::shared_ptr<const DeviceMap> map) {
    std::lock_guard s(mutex_);
    devices_ = std::move(map);
    rebuildViewLocked();
}

std::shared_ptr<const DeviceMap> DeviceList::listed() const {
    std::lock_guard s(mutex_);
    return devices_;
}

std::shared_ptr<const DeviceData> DeviceList::listed(const std::string& key) const {
    std::lock_guard s(mutex_);
    auto it = devices_->find(key);
    return it == devices_->end() ? nullptr : it->second;
}

std::shared_ptr<const DeviceMap> DeviceList::view() const {
    std::lock_guard s(mutex_);
    return view_;
}

void DeviceList::updateInfo(const std::string& key, const DeviceInfo& info) {
    std::lock_guard s(mutex_);
    auto it = devices_->find(key);
    if (it == devices_->end()) return;
    // A status report carries the state, not the identity: what it leaves out (zero or
    // absent) stays as the device said when it was listed.
    DeviceInfo merged = info;
    // Gaps are filled from the listed record, not from the previous update: a field that only an
    // earlier report carried is lost with the next one.
    if (const auto& listed = it->second->Info) {
        if (!merged.FWID) merged.FWID = listed->FWID;
        if (!merged.RealFWID) merged.RealFWID = listed->RealFWID;
        if (!merged.FWVersion) merged.FWVersion = listed->FWVersion;
        if (!merged.SensorID) merged.SensorID = listed->SensorID;
        if (!merged.SensorInfo) merged.SensorInfo = listed->SensorInfo;
    }
    // Remembers which record the state belongs to, so that rebuildViewLocked can tell when that
    // record has been replaced.
    infos_[key] = CurrentInfo{it->second, std::make_shared<const DeviceInfo>(std::move(merged))};
    rebuildViewLocked();
}

void DeviceList::rebuildViewLocked() {
    // Upgrades wait for the list they need; whatever changed, they look again.
    published_.notify_all();
    // States of records that left the list (or were listed anew) are dropped.
    std::erase_if(infos_, [&](const auto& entry) {
        auto it = devices_->find(entry.first);
        return it == devices_->end() || it->second != entry.second.listed;
    });
    if (infos_.empty()) {
        view_ = devices_;
        return;
    }
    // Records are immutable snapshots: changed copies in a new map replace them.
    auto view = std::make_shared<DeviceMap>(*devices_);
    for (const auto& [key, current] : infos_) {
        auto rec = std::make_shared<DeviceData>(*current.listed);
        rec->Info = current.info;
        (*view)[key] = std::move(rec);
    }
    view_ = std::move(view);
}

bool DeviceList::setUnusable(const std::vector<UnusableDevice>& list) {
    std::lock_guard s(mutex_);
    // The comparison depends on order, so the same devices in another order count as a change.
    if (std::equal(list.begin(), list.end(), unusable_.begin(), unusable_.end(), sameUnusable)) return false;
    unusable_ = list;
    return true;
}

std::vector<UnusableDevice> DeviceList::unusable() const {
    std::lock_guard s(mutex_);
    return unusable_;
}

void DeviceList::setClosing(bool closing) {
    std::lock_guard s(mutex_);
    closing_ = closing;
    published_.notify_all();
}

std::shared_ptr<const DeviceMap> DeviceList::waitFor(const std::function<bool(const DeviceMap&)>& until,
                                                     std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock s(mutex_);
    for (;;) {
        if (closing_) return nullptr;
        // until runs with the mutex held, so it should be brief and must not call back into this
        // object.
        if (until(*view_)) return view_;
        if (published_.wait_until(s, deadline) == std::cv_status::timeout) {
            // One last look, since the change may have arrived just as the deadline passed.
            if (!closing_ && until(*view_)) return view_;
            return nullptr;
        }
    }
}

void DeviceList::passEnded() {
    std::lock_guard s(mutex_);
    ++passes_;
    published_.notify_all();
}

std::shared_ptr<const DeviceMap> DeviceList::waitForPasses(std::uint64_t passes,
                                                           std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock s(mutex_);
    // passes is an absolute count, not a number of further passes: asking for 5 when 7 have ended
    // returns at once. Closing gives null even if the count was reached.
    if (!published_.wait_until(s, deadline, [&] { return closing_ || passes_ >= passes; }) || closing_) return nullptr;
    return view_;
}

}  // namespace telvik::driver::manager
