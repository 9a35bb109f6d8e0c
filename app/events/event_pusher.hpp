// Events pushed to the pages.
//
// The device manager reports to DeviceEventPusher (through the relay it was created with,
// app/events/device_events.hpp), which turns the reports into events for the main window and
// feeds the DPI indicator cache it owns. The music lighting's frame sender lives with the
// music lighting (app/music/music_frame_sender.hpp): MusicLEUpdate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/events/battery_watch.hpp"
#include "app/events/device_events.hpp"
#include "app/events/dpi_cache.hpp"
#include "driver/interfaces.hpp"
#include "driver/records.hpp"

namespace telvik::app {

namespace events {

struct DeviceChanged {
    std::string Device;
    std::shared_ptr<const driver::DeviceInfo> Info;
};
TELVIK_RECORD(DeviceChanged, Device, Info)

struct UpgradeProgress {
    std::string Device;
    std::int64_t Progress = 0;
};
TELVIK_RECORD(UpgradeProgress, Device, Progress)

struct MusicLEUpdate {
    std::string Device;
    driver::List<driver::LEDDefine> LEData;
};
TELVIK_RECORD(MusicLEUpdate, Device, LEData)

// The attached interfaces of ours that cannot be used, and the command that gives the user
// access to them (empty where the system has no such step): the reply to
// "GetUnusableDevices" and the payload of "UnusableDevicesChanged".
struct UnusableDevices {
    driver::List<driver::UnusableDevice> Devices;
    std::string AccessCommand;
};
TELVIK_RECORD(UnusableDevices, Devices, AccessCommand)

std::string unusableDevicesJSON(const std::vector<driver::UnusableDevice>& list);

}  // namespace events

class DeviceEventPusher final : public driver::DriverNotifier {
public:
    // Listens to `events` (the relay the device manager reports to) from now until its end.
    DeviceEventPusher(AppState& state, DeviceEvents& events)
        : state_(state),
          dpiCache_(state, [this](std::int64_t dpi) { showDPIWindow(dpi); }),
          battery_(batteryOutputs()),
          listening_(events, *this) {}

    void DeviceChanged(const std::string& key, const driver::DeviceInfo& info) override;
    void DeviceListChanged(const driver::DeviceMap& list) override;
    [[noreturn]] void Panic() override;
    void UpgradeProgress(const std::string& key, std::int64_t progress) override;
    void UnusableDevicesChanged(const std::vector<driver::UnusableDevice>& list) override;

    // After the last of the upgrades under way ended: list changes were dropped while they
    // ran, so the page gets the list as it stands now, once, if any was dropped.
    void upgradesEnded();
    // "UpgradeProgress" for the device an upgrade was started for.
    void sendUpgradeProgress(const std::string& key, std::int64_t progress);

    // Sends "DPIWindow" with dpi to the DPI indicator when both windows exist and the
    // setting is on.
    void showDPIWindow(std::int64_t dpi);

    DPICache& dpiCache() { return dpiCache_; }

private:
    void sendMain(const std::string& name, std::string payload);
    BatteryWatch::Outputs batteryOutputs();

    AppState& state_;
    DPICache dpiCache_;
    BatteryWatch battery_;
    std::mutex listMu_;       // list changes against the end of the upgrades
    bool dropped_ = false;    // a list change was not sent during an upgrade (listMu_)
    // Last: it ends first, so no report reaches what is being destroyed.
    DeviceEvents::Listening listening_;
};

}  // namespace telvik::app
