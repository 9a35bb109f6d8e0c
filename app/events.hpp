// Events pushed to the pages, and the DPI indicator cache.
//
// The device manager reports through DriverNotifier and the music lighting through
// MLENotifier; both turn the reports into events for the main window. The cache remembers,
// per mouse, the stage table and the resolution last shown, so that a change of mode or
// stage (a DPI button press, a "SetDPI" or "SetMode" from the page) can pop up the DPI
// indicator with the new resolution.
//
// Locks: the manager calls DeviceChanged with its own lock held, so nothing here calls a
// manager operation while holding the cache lock, and DeviceChanged never calls the manager
// at all (filling a new entry from there runs on a task of its own). Order: manager lock,
// then cache lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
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

}  // namespace events

// What the application remembers about the resolution of one mouse.
struct DPIData {
    std::shared_ptr<const driver::SensorInfo> SensorInfo;
    std::uint8_t Mode = 0;
    std::vector<std::uint64_t> DPILevels;
    std::vector<driver::DPI> DPIs;
    std::int64_t DPI = 0;
};

class DriverNotifier final : public driver::DriverNotifier {
public:
    explicit DriverNotifier(AppState& state) : state_(state) {}

    void DeviceChanged(const std::string& key, const driver::DeviceInfo& info) override;
    void DeviceListChanged(const driver::DeviceMap& list) override;
    [[noreturn]] void Panic() override;
    void UpgradeProgress(const std::string& key, std::int64_t progress) override;

    // Sends "DPIWindow" with dpi to the DPI indicator when both windows exist and the
    // setting is on.
    void showDPIWindow(std::int64_t dpi);

    // The cache updates after a successful "SetDPI" and "SetMode".
    void afterSetDPI(const std::string& key, std::uint8_t mode, const std::vector<driver::DPI>& dpis,
                     const std::vector<std::uint64_t>& levels);
    void afterSetMode(const std::string& key, std::uint8_t mode);

    // The cache entry of a device (for tests and diagnostics).
    std::optional<DPIData> cached(const std::string& key) const;

private:
    // Asks the manager for the stage table and builds an entry; absent when data is missing.
    std::optional<DPIData> buildEntry(const std::string& key, const driver::DeviceData& record,
                                      const driver::DeviceInfo& info);
    void storeIfAbsent(const std::string& key, DPIData entry);
    void sendMain(const std::string& name, std::string payload);

    AppState& state_;
    mutable std::mutex mu_;  // guards deviceDPIs_
    std::map<std::string, DPIData> deviceDPIs_;
};

// The music lighting's notifier: each new LED frame goes to the page for its preview and to
// the keyboard. The music lighting manager that calls it arrives with its own feature.
class MLENotifier {
public:
    explicit MLENotifier(AppState& state) : state_(state) {}
    [[noreturn]] void Panic();
    void Update(const std::string& key, const std::vector<driver::LEDDefine>& leds);

private:
    AppState& state_;
};

// The resolution of stage s of a stage table: the table's own DPI, or the sensor table's
// resolution for the stage's register code when a sensor table is known.
std::int64_t resolveDPI(const std::shared_ptr<const driver::SensorInfo>& sensor, const driver::DPI& stage);

}  // namespace telvik::app
