// The notifier the tests listen with: records what sessions' readers (DeviceNotifier) and the
// manager (DriverNotifier) report, in order, and lets a test wait for the n-th record instead
// of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/interfaces.hpp"

namespace telvik::testing {

// Callbacks append to one list per kind under a shared mutex and wake the waiting test thread,
// which then reads copies. Order is kept within a kind but not between kinds. Nothing is ever
// cleared, so the counts passed to the wait methods run from construction, not from the previous
// wait.
class RecordingNotifier final : public driver::DeviceNotifier, public driver::DriverNotifier {
public:
    using Report = std::pair<std::string, driver::DeviceInfo>;
    static constexpr std::chrono::seconds kBound{5};

    // Both sides.
    void Panic() override { record([&] { ++panics_; }); }
    // A session's reader.
    void ReadData(const std::string& key, const driver::DeviceInfo& info) override {
        record([&] { reports_.emplace_back(key, info); });
    }
    // The manager.
    void DeviceChanged(const std::string& key, const driver::DeviceInfo& info) override {
        record([&] { changes_.emplace_back(key, info); });
    }
    // One record per call, whatever the list holds: two calls with three devices each satisfy
    // waitLists(2) but not waitLists(3).
    void DeviceListChanged(const driver::DeviceMap& list) override { record([&] { lists_.push_back(list); }); }
    void UpgradeProgress(const std::string& key, std::int64_t percent) override {
        record([&] { progress_.emplace_back(key, percent); });
    }
    void UnusableDevicesChanged(const std::vector<driver::UnusableDevice>& list) override {
        record([&] { unusable_.push_back(list); });
    }

    std::vector<Report> reports() const { return read(reports_); }
    std::vector<Report> changes() const { return read(changes_); }
    std::vector<driver::DeviceMap> lists() const { return read(lists_); }
    std::size_t listCount() const { return lists().size(); }
    std::vector<std::pair<std::string, std::int64_t>> progress() const { return read(progress_); }
    int panics() const { return read(panics_); }
    std::vector<std::vector<driver::UnusableDevice>> unusable() const { return read(unusable_); }

    // True once at least n records of the kind are there (false after kBound).
    bool waitReports(std::size_t n) const { return waitFor([&] { return reports_.size() >= n; }); }
    bool waitChanges(std::size_t n) const { return waitFor([&] { return changes_.size() >= n; }); }
    bool waitLists(std::size_t n) const { return waitFor([&] { return lists_.size() >= n; }); }
    // Panics are only counted, so after the first one this returns true at once.
    bool waitPanic() const { return waitFor([&] { return panics_ > 0; }); }
    bool waitUnusable(std::size_t n) const { return waitFor([&] { return unusable_.size() >= n; }); }

private:
    // f runs with the mutex held, so it must not call the public readers or waits, which lock the
    // same non-recursive mutex.
    template <class F>
    void record(F&& f) {
        std::lock_guard g(mutex_);
        f();
        changed_.notify_all();
    }
    // The argument is bound by reference before the lock is taken; the copy is made under it, so
    // the caller's snapshot stays unchanged while other threads go on recording.
    template <class T>
    T read(const T& v) const {
        std::lock_guard g(mutex_);
        return v;
    }
    template <class P>
    bool waitFor(P&& pred) const {
        std::unique_lock g(mutex_);
        // The predicate is tested under the lock before sleeping, so a record that came earlier
        // still counts, and once more at the timeout.
        return changed_.wait_for(g, kBound, pred);
    }

    mutable std::mutex mutex_;
    // Shared by all kinds: any record wakes every waiter, and each rechecks its own condition.
    mutable std::condition_variable changed_;
    std::vector<Report> reports_;
    std::vector<Report> changes_;
    std::vector<driver::DeviceMap> lists_;
    std::vector<std::pair<std::string, std::int64_t>> progress_;
    std::vector<std::vector<driver::UnusableDevice>> unusable_;
    int panics_ = 0;
};

}  // namespace telvik::testing
