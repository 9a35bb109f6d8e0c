// The DPI indicator cache: per mouse, the stage table and the resolution last shown, so
// that a change of mode or stage (a DPI button press, a "SetDPI" or "SetMode" from the
// page) can pop up the DPI indicator with the new resolution.
//
// Locks: nothing here calls a manager operation while holding the cache lock, and
// deviceChanged, which runs on the manager's report queue, never calls the manager at all
// (filling a new entry from there runs on a task of its own). Order: manager lock, then
// cache lock.
#pragma once

#include <cstdint>
#include <functional>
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

// What the application remembers about the resolution of one mouse.
struct DPIData {
    std::shared_ptr<const driver::SensorInfo> SensorInfo;
    std::uint8_t Mode = 0;
    std::vector<std::uint64_t> DPILevels;
    std::vector<driver::DPI> DPIs;
    std::int64_t DPI = 0;
};

class DPICache {
public:
    // `show` pops the indicator up with a new resolution.
    DPICache(AppState& state, std::function<void(std::int64_t)> show) : state_(state), show_(std::move(show)) {}

    // Drops the devices that left and fills entries for mice new to the list.
    void listChanged(const driver::DeviceMap& list);
    // A device report: shows the new resolution when the mode or stage changed it.
    void deviceChanged(const std::string& key, const driver::DeviceInfo& info);
    // The updates after a successful "SetDPI" and "SetMode".
    void afterSetDPI(const std::string& key, std::uint8_t mode, const std::vector<driver::DPI>& dpis,
                     const std::vector<std::uint64_t>& levels);
    void afterSetMode(const std::string& key, std::uint8_t mode);
    // After the user chose another model variant: entries are built anew from the current
    // list, so a bare entry takes the chosen variant's sensor table without a replug.
    void modelSelected();

    // The entry of a device (for tests and diagnostics).
    std::optional<DPIData> cached(const std::string& key) const;

private:
    // Asks the manager for the stage table and builds an entry; absent when data is missing.
    std::optional<DPIData> buildEntry(const std::string& key, const driver::DeviceData& record,
                                      const driver::DeviceInfo& info);
    void storeIfAbsent(const std::string& key, DPIData entry);

    AppState& state_;
    std::function<void(std::int64_t)> show_;
    mutable std::mutex mu_;  // guards deviceDPIs_
    std::map<std::string, DPIData> deviceDPIs_;
};

// The resolution of stage s of a stage table: the table's own DPI, or the sensor table's
// resolution for the stage's register code when a sensor table is known.
std::int64_t resolveDPI(const std::shared_ptr<const driver::SensorInfo>& sensor, const driver::DPI& stage);

}  // namespace telvik::app
