// The device manager: the one object through which the application reaches devices.
//
// It owns the drivers, polls the HID layer (once a second, and at once when the system
// announces a HID interface coming or going; with nothing of ours attached and those notices
// arriving, it may wait for them instead), matches what it finds against the drivers'
// identity tables and the model list, keeps one DeviceData record per device under its key
// (the interface's Path), opens and starts a session for each new device and retires the
// sessions of devices that are gone or whose reader has ended. The mouse paired with a dongle
// gets a record of its own under the dongle's key + "_mouse" (RFDevice set), which lives as
// long as the dongle's and gets a session through the dongle while the mouse is online. List changes and devices'
// unsolicited reports reach the application through its DriverNotifier; every device
// operation the application asks for is routed to the session behind a key.
//
// Three rooms beside this one: the device list (device_list.hpp: the published snapshots),
// the refresher (refresher.hpp: when a pass comes: interval, hot-plug, resume, idle) and the
// prober (prober.hpp: who each new interface is, and why one cannot be listed). The manager
// runs the passes, the sessions' life and the reports; it knows no family by name: what a
// family offers beyond the Device operations it asks the session (Device capabilities).
//
// Threads: the refresh task holds the manager lock for a pass (enumeration, probes, opening,
// starting and retiring sessions) but never for radio traffic: a receiver opened by a pass
// whose mouse is online is listed together with its mouse only after the mouse has told its
// state over the radio, which is asked with the manager lock released (the rest of the pass
// is published first, so a device plugged beside it waits for no radio). Devices' reports
// are handled on a queue of their own, in order, taking the manager lock only to replace
// records: the application hears of them (DeviceChanged) with no manager lock held, and a
// receiver's mouse is asked for its state over the radio on another queue, so a mouse out
// of range delays no one else. The device list is an immutable snapshot: a pass
// that changes it publishes a new map, and records are replaced, never edited, so readers
// (GetDeviceList, GetDeviceData, routing lookups) need no more than a short look at the
// current pointer and never wait for a pass. Routing operations talk to the device under
// the session lock alone, so operations on different devices run in parallel with each
// other and with the refresh pass. Lock order: manager lock, then a session lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/manager/device_list.hpp"
#include "driver/manager/prober.hpp"
#include "driver/manager/refresher.hpp"
#include "driver/manager/upgrade_coordinator.hpp"
#include "driver/records.hpp"
#include "runtime/serial_queue.hpp"
#include "runtime/task_runner.hpp"
#include "driver/upgrade_roles.hpp"
#include "platform/hotplug.hpp"
#include "platform/resume_watch.hpp"

namespace telvik::driver::manager {

inline constexpr const char* kErrAlreadyStarted = "Driver.Manager already started";
inline constexpr const char* kErrAlreadyStopped = "manager already stopped";

struct ManagerOptions {
    // Pause between two refresh passes.
    std::chrono::milliseconds refreshInterval{1000};
    // Wake the refresh task when the system reports a HID interface added or removed.
    bool watchHotplug = true;
    // Starts the watch that tells the manager the system has resumed from sleep; null for none.
    platform::ResumeWatchFactory watchResume = platform::watchSystemResume;
    // After a resume, passes follow each other at this pace for a few seconds instead of the
    // refresh interval: devices reset by the suspend come back one step at a time (their
    // readers end, their interfaces return).
    std::chrono::milliseconds resumePace{100};
    int resumePasses = 20;
    // Passes in a row an interface must stay silent before it is reported as not answering,
    // so that a device still starting up is not shown as faulty.
    int silentPassesBeforeReport = 2;
    // While no interface of ours is attached and the hot-plug watch's notices arrive, the
    // pause between passes is this long instead (a notice, a resume or RefreshNow still
    // brings a pass at once), so a program idling with nothing plugged hardly ever wakes.
    // Zero keeps the refresh interval: for devices that appear without a notice (emulated).
    std::chrono::milliseconds idleInterval{0};
    // Starts the hot-plug watch when watchHotplug is set.
    platform::HotplugWatchFactory watchHotplugWith = platform::watchHidInterfaces;
    // The program's task runner, whose workers run the manager's tasks (it must outlive the
    // manager); null: a runner of the manager's own.
    runtime::TaskRunner* tasks = nullptr;
    // How long an upgrade waits for the device's boot loader to be listed after the switch,
    // and for the device to be listed again after its boot loader started the new firmware.
    std::chrono::milliseconds bootLoaderWait{10000};
    std::chrono::milliseconds comeBackWait{20000};
};

class Manager final : public DeviceNotifier {
public:
    // drivers: in the order in which a pass enumerates them (boot loader, keyboard, mouse,
    // dongle). backend and notifier must outlive the manager; notifier may be null.
    Manager(hid::HidBackend& backend, DriverNotifier* notifier, std::vector<std::shared_ptr<Driver>> drivers,
            ManagerOptions options = {});
    // Stops the manager if it runs and waits for its tasks; so it must not be destroyed
    // from inside one of its notifier's calls.
    ~Manager() override;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // Replaces the model list. Devices already listed keep their model.
    void SetModelList(ModelList models);

    // Starts the refresh task; "Driver.Manager already started" when it runs.
    Error Start();
    // Stops and closes every session, ends the refresh task and waits for it;
    // "manager already stopped" when it does not run.
    Error Stop();
    // Runs a refresh pass now instead of at the end of the current pause (no-op when stopped).
    void RefreshNow();
    // Waits until `passes` refresh passes have ended since the manager was created (with
    // no lock of the caller's held) and returns the list as they left it; null when the
    // deadline passes or the manager stops first. A one-shot user (telvikctl) waits for the
    // first passes before it looks at the list: an interface that does not answer is only
    // reported after a few of them.
    std::shared_ptr<const DeviceMap> WaitForPasses(std::uint64_t passes,
                                                   std::chrono::steady_clock::time_point deadline) const;
    // The system has resumed from sleep: a pass now, and quick passes for a short while after.
    void Resumed();

    // The current device list: an immutable snapshot, shared, not copied. Never null.
    std::shared_ptr<const DeviceMap> GetDeviceList() const;
    // The record under `key`, or null.
    std::shared_ptr<const DeviceData> GetDeviceData(const std::string& key) const;
    // How many records belong to the driver with that name.
    std::size_t GetBootCount(const std::string& driverName) const;
    // A record of the driver with that name (any one when there are several), or null.
    std::shared_ptr<const DeviceData> GetBootDevice(const std::string& driverName) const;
    // The attached interfaces of ours that are not listed, and why, in path order.
    std::vector<UnusableDevice> GetUnusableDevices() const;

    // DeviceNotifier, for the sessions' readers. ReadData only queues the report for a
    // manager task and returns at once, so a reader may call it with its session lock held.
    void Panic() override;
    void ReadData(const std::string& key, const DeviceInfo& info) override;

    // Routing: the session behind `key` does the work; an unknown key or a record without a
    // session gives the failure value (false, empty, absent) at once.
    bool SetLEDEffect(const std::string& key, const LEDEffect& effect);
    std::vector<LEDDefine> GetCustomLE(const std::string& key);
    bool SetCustomLE(const std::string& key, const std::vector<LEDDefine>& leds);
    bool UpdateLE(const std::string& key, const std::vector<LEDDefine>& leds);
    bool SetMode(const std::string& key, std::uint8_t mode);
    std::vector<DPI> GetDPI(const std::string& key);
    bool SetDPI(const std::string& key, const std::vector<DPI>& dpis, const std::vector<std::uint64_t>& levels);
    bool SetReportRate(const std::string& key, const std::vector<std::uint64_t>& usb,
                       const std::vector<std::uint64_t>& wl);
    bool SetAdvanceSetting(const std::string& key, const AdvanceSetting& setting);
    std::optional<ConfigData> GetConfigData(const std::string& key);
    bool SetConfigData(const std::string& key, const ConfigData& config);
    bool SetKeyDefine(const std::string& key, const Profile& profile);
    bool Reset(const std::string& key);
    // The session gets the manager's DriverNotifier, so a boot loader can report progress.
    bool UpgradeFireware(const std::string& key, const std::string& firmwarePath);

    // The whole firmware upgrade of the device under `key` (upgrade_coordinator.hpp): its
    // own boot loader writes `image`, and the call returns once the device is listed again
    // running it, or with the step that failed. Progress goes to `progress` (0 to 100, each
    // value once) on the calling thread. Blocks for the whole upgrade; several devices may
    // be upgraded at once, a key already being upgraded is refused at once.
    UpgradeOutcome Upgrade(const std::string& key, std::span<const std::uint8_t> image,
                           const UpgradeProgressFn& progress);
    // Whether an upgrade of that key (a device or the boot loader it went into) runs now.
    bool Upgrading(const std::string& key) const;

    // Waits for a published list for which `until` holds (checked at once and after each
    // publication, with no lock of the caller's held) and returns it; null when the deadline
    // passes or the manager stops first. `until` must not call the manager.
    std::shared_ptr<const DeviceMap> WaitForList(const std::function<bool(const DeviceMap&)>& until,
                                                 std::chrono::steady_clock::time_point deadline) const;

private:
    friend class UpgradeCoordinator;
    enum class State { Stopped, Running, Stopping };

    // For the upgrade: whether a record is a boot loader's; the writer behind a boot
    // loader's key (its session renewed first when its last upgrade failed); and a failed
    // upgrade of a boot loader, whose session the next pass renews.
    bool isBootLoader(const DeviceData& rec) const;
    std::shared_ptr<ImageWriter> bootSessionFor(const std::string& key);
    void bootLoaderFailed(const std::string& key);

    // A device's report as its session's reader passed it on, or the answer (or silence)
    // of a receiver's mouse asked for its state after a link report.
    struct Report {
        enum class Kind { Reported, MouseAnswered, MouseSilent };
        std::string key;
        DeviceInfo info;
        Kind kind = Kind::Reported;
    };

    // A receiver opened by a pass whose paired mouse is online: it is listed with its mouse
    // once the mouse has been asked for its state, with no manager lock held.
    struct NewReceiver {
        std::string key;
        std::shared_ptr<const DeviceData> receiver;  // with its started session
        std::string mouseKey;
        std::shared_ptr<DeviceData> mouse;  // with its session through the receiver
    };

    void refreshLoop();
    // One pass: publishes what changed, except the new receivers whose mice are still to be
    // asked; those it returns.
    std::vector<NewReceiver> refreshPassLocked();
    // The mouse's state over the radio (no manager lock held); the record keeps no state
    // when it does not answer.
    void askNewMouse(NewReceiver& r);
    // Lists the receivers with their mice in the current list, as one change.
    void listNewReceiversLocked(std::vector<NewReceiver> receivers);
    // The manager stopped while their mice were asked: their sessions, never listed, end here.
    void retireUnlisted(std::vector<NewReceiver>& receivers);
    void publishUnusableLocked(UnusableMap unusable);
    // True when a listed device got a fresh session (the list's keys may be unchanged).
    bool reconcileLocked(const DeviceMap& old, DeviceMap& next);
    // Gives a boot loader whose upgrade failed a fresh session under the same key.
    bool reopenLocked(const std::string& key, const DeviceData& rec, DeviceMap& next);
    // Opens a boot loader waiting to be reopened (after a failed upgrade) at once.
    void renewBootLoaderLocked(const std::string& key);
    // Opens the devices new to `next`; receivers whose mouse is online leave `next` for
    // `receivers` (their mice are asked after the pass).
    void openNewLocked(const DeviceMap& old, DeviceMap& next, std::vector<NewReceiver>& receivers);
    // The record of the mouse paired with a newly opened dongle (null when it has none or its
    // model is unknown), with a session when the mouse is online; its state is asked later.
    std::shared_ptr<DeviceData> pairedMouseLocked(const std::string& dongleKey, const DeviceData& dongleRec);
    // A receiver's link report: the receiver's and its mouse's records follow it; a mouse
    // that is online is asked for its state (askPairedMouse).
    void handleLinkReport(const std::string& key, const DeviceInfo& report);
    // Queues a question for the state of the mouse under mouseKey; queryPairedMouse asks it
    // (on a queue of its own, with no manager lock) and hands the answer to the report
    // queue, where handlePairedMouseAnswer lets the mouse's record follow it.
    void askPairedMouse(const std::string& mouseKey);
    void queryPairedMouse(const std::string& mouseKey);
    void handlePairedMouseAnswer(const Report& r);
    void notifyChanged(const std::string& key, const DeviceInfo& info);
    // The record listed under key (without the reported states), or null.
    std::shared_ptr<const DeviceData> listedRecord(const std::string& key) const;
    // Publishes a list: readers see it with the devices' current states.
    void publishLocked(std::shared_ptr<const DeviceMap> map);
    // After a set operation that succeeded, the listed record takes the state the device
    // reports now, so a page that reloads the list sees what the device holds. Returns ok.
    bool refreshInfoAfter(const std::string& key, bool ok);
    void handleReport(const Report& report);
    void announceList(const DeviceMap& list);

    std::string driverName(const Driver* driver) const;
    std::shared_ptr<Device> sessionFor(const std::string& key) const;
    bool startTask(std::function<void()> task);

    // Every routed operation: the session behind `key` runs Method(args...), or the
    // failure value comes back at once.
    template <auto Method, class R, class... Args>
    R route(const std::string& key, R failure, Args&&... args) {
        std::shared_ptr<Device> d = sessionFor(key);
        if (!d) return failure;
        return ((*d).*Method)(std::forward<Args>(args)...);
    }

    hid::HidBackend& backend_;
    DriverNotifier* const notifier_;
    const std::vector<DriverEntry> drivers_;
    const ManagerOptions options_;

    // The manager lock: held for a refresh pass (not while a new receiver's mouse is asked
    // for its state), by report handling, Start, Stop and SetModelList.
    mutable std::mutex mutex_;
    State state_ = State::Stopped;
    // The refresh task runs (it can end on its own only through a fault).
    bool loopRunning_ = false;
    std::condition_variable loopEnded_;
    ModelList models_;
    // Which interfaces are there and who they are (manager lock).
    Prober prober_;
    // The last pass found no interface of ours: none listed, unusable or still silent
    // (manager lock).
    bool nothingAttached_ = false;
    // Boot loaders whose upgrade failed: the next pass opens them anew (manager lock).
    std::set<std::string> reopen_;

    // The published list: written with the manager lock held, read without it.
    DeviceList list_;
    // When the next pass comes.
    Refresher refresher_;

    UpgradeCoordinator upgrades_{*this, {options_.bootLoaderWait, options_.comeBackWait}};

    // Reports and list changes are delivered in the order they arose, each kind by one
    // task at a time.
    runtime::SerialQueue<Report> reports_;
    runtime::SerialQueue<std::monostate> listEvents_;  // a list change to announce
    // Questions to receivers' mice for their state, one at a time (the radio is slow).
    runtime::SerialQueue<std::string> mouseQueries_;
    runtime::SerialQueue<std::vector<UnusableDevice>> unusableEvents_;
    std::mutex mouseQueryMutex_;
    std::set<std::string> mouseQueriesPending_;  // mouseQueryMutex_

    // Last member: destroyed first, after its tasks finished.
    runtime::TaskRunner tasks_;
};

// One driver per family of driver/families/families.hpp, in its enumeration order.
// pairingFolder: where receivers' pairing pages are kept across upgrades (memory only when
// empty).
std::vector<std::shared_ptr<Driver>> NewDrivers(hid::HidBackend& backend,
                                                const std::filesystem::path& pairingFolder = {});

// A manager with the drivers of NewDrivers(backend). Not started.
std::unique_ptr<Manager> NewManager(hid::HidBackend& backend, DriverNotifier* notifier,
                                    ManagerOptions options = {});

}  // namespace telvik::driver::manager
