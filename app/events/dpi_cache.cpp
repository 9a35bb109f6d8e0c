/*
 * Keeps one entry per listed mouse, so that a change of mode or stage table can be compared with
 * the resolution last recorded. Entries are made from a device list or, for a wireless mouse, from
 * a task started by a device report; buildEntry gathers the data and storeIfAbsent files it.
 * Device reports and the two after-set calls then update the entry under the cache lock, and pass
 * a differing resolution to the show callback once the lock is released.
 */
#include "app/events/dpi_cache.hpp"

#include "app/store/models.hpp"
#include "driver/manager/manager.hpp"

namespace telvik::app {

namespace {

bool isMouse(const driver::DeviceData& record) { return record.Model && record.Model->Type == "Mouse"; }

// Returns a reference, so the empty fallback is static and outlives the call.
const std::vector<std::uint64_t>& levelsOf(const driver::DeviceInfo& info) {
    static const std::vector<std::uint64_t> none;
    return info.DPILevels ? *info.DPILevels : none;
}

}  // namespace

// The first sensor row with the stage's Value wins. With a row of Value 5 and DPI 850, a stage of
// Value 5 and DPI 800 gives 850; without a matching row it gives 800.
std::int64_t resolveDPI(const std::shared_ptr<const driver::SensorInfo>& sensor, const driver::DPI& stage) {
    if (sensor && sensor->DPIs)
        for (const auto& e : *sensor->DPIs)
            if (e.Value == stage.Value) return e.DPI;
    return stage.DPI;
}

std::optional<DPIData> DPICache::buildEntry(const std::string& key, const driver::DeviceData& record,
                                            const driver::DeviceInfo& info) {
    const auto& levels = levelsOf(info);
    const std::uint8_t m = info.Mode;
    // Two lookups, each checked: the mode indexes the levels, and the level found indexes the
    // table. Levels {0, 2, 3} with mode 1 pick table[2], so the table needs at least three stages.
    if (m >= levels.size()) return std::nullopt;
    const std::uint64_t s = levels[m];
    std::vector<driver::DPI> table = state_.dm().GetDPI(key);
    if (table.empty() || s >= table.size()) return std::nullopt;
    std::shared_ptr<const driver::SensorInfo> sensor = info.SensorInfo;
    if (record.Model) {
        auto config = store::getModelConfig(state_.dataFolder, record.Model->ModelID);
        // Models whose variants share one identity keep their sensor table in the variant
        // the user chose; the bare entry has none.
        if ((!config || !config->SensorInfo) && !record.Model->ModelID.empty()) {
            auto chosen = state_.settings.current();
            // The dash keeps one ID from matching a longer one: "M1" accepts "M1-A" but not
            // "M10-A".
            if (chosen && chosen->ModelSelect.rfind(record.Model->ModelID + "-", 0) == 0)
                config = store::getModelConfig(state_.dataFolder, chosen->ModelSelect);
        }
        if (config && config->SensorInfo) sensor = config->SensorInfo;
    }
    // Resolved before the return moves the table away.
    std::int64_t dpi = resolveDPI(sensor, table[s]);
    return DPIData{sensor, m, levels, std::move(table), dpi};
}

void DPICache::storeIfAbsent(const std::string& key, DPIData entry) {
    std::lock_guard lock(mu_);
    // Two fills can overlap because building runs unlocked. The first entry stays, so a late fill
    // cannot undo an update made since.
    deviceDPIs_.try_emplace(key, std::move(entry));
}

void DPICache::listChanged(const driver::DeviceMap& list) {
    std::vector<std::string> toFill;
    {
        std::lock_guard lock(mu_);
        for (auto it = deviceDPIs_.begin(); it != deviceDPIs_.end();) {
            if (!list.count(it->first)) it = deviceDPIs_.erase(it);
            else ++it;
        }
        for (const auto& [key, record] : list)
            if (record && isMouse(*record) && record->Info && !deviceDPIs_.count(key)) toFill.push_back(key);
    }
    // The stage tables are asked of the manager without the cache lock.
    for (const auto& key : toFill) {
        // The first pass took only keys of this same list whose record and Info are set, so both
        // dereferences hold.
        const auto& record = list.at(key);
        if (auto entry = buildEntry(key, *record, *record->Info)) storeIfAbsent(key, std::move(*entry));
    }
}

void DPICache::deviceChanged(const std::string& key, const driver::DeviceInfo& info) {
    std::optional<std::int64_t> show;
    {
        std::lock_guard lock(mu_);
        auto it = deviceDPIs_.find(key);
        if (it == deviceDPIs_.end()) {
            // Called on the manager's report queue: the manager is asked from a task of its own.
            // A wireless mouse that was offline when listed gets its entry when it comes online.
            state_.startTask([this, key] {
                auto record = state_.dm().GetDeviceData(key);
                if (!record || !record->RFDevice || !isMouse(*record) ||
                    !record->Info || !record->Info->Mouse.Online)
                    return;
                if (auto entry = buildEntry(key, *record, *record->Info)) storeIfAbsent(key, std::move(*entry));
            });
            return;
        }
        DPIData& e = it->second;
        const auto& levels = levelsOf(info);
        // Reports that leave mode and levels alone end here, including the echo of a change
        // already recorded by afterSetDPI or afterSetMode.
        if (info.Mode == e.Mode && levels == e.DPILevels) return;
        const std::uint8_t m = info.Mode;
        if (m >= levels.size()) return;
        const std::uint64_t s = levels[m];
        if (s >= e.DPIs.size()) return;
        std::int64_t dpi = resolveDPI(e.SensorInfo, e.DPIs[s]);
        // Two stages may share a resolution; the entry then moves on without a popup.
        if (dpi != e.DPI) show = dpi;
        e.Mode = m;
        e.DPILevels = levels;
        e.DPI = dpi;
    }
    // Called unlocked: the mutex is not recursive, so a callback that read the cache would
    // otherwise deadlock.
    if (show) show_(*show);
}
void DPICache::afterSetDPI(const std::string& key, std::uint8_t mode, const std::vector<driver::DPI>& dpis,
                                 const std::vector<std::uint64_t>& levels) {
    std::optional<std::int64_t> show;
    {
        std::lock_guard lock(mu_);
        auto it = deviceDPIs_.find(key);
        if (it == deviceDPIs_.end()) return;
        if (mode >= levels.size()) return;
        const std::uint64_t s = levels[mode];
        if (s >= dpis.size()) return;
        DPIData& e = it->second;
        // Resolved against the new table, which replaces the stored one only after all checks
        // pass.
        std::int64_t dpi = resolveDPI(e.SensorInfo, dpis[s]);
        if (dpi != e.DPI) show = dpi;
        e.Mode = mode;
        e.DPILevels = levels;
        e.DPIs = dpis;
        e.DPI = dpi;
    }
    if (show) show_(*show);
}

void DPICache::afterSetMode(const std::string& key, std::uint8_t mode) {
    std::optional<std::int64_t> show;
    {
        std::lock_guard lock(mu_);
        auto it = deviceDPIs_.find(key);
        if (it == deviceDPIs_.end()) return;
        DPIData& e = it->second;
        if (mode >= e.DPILevels.size()) return;
        const std::uint64_t s = e.DPILevels[mode];
        if (s >= e.DPIs.size()) return;
        std::int64_t dpi = resolveDPI(e.SensorInfo, e.DPIs[s]);
        if (dpi != e.DPI) show = dpi;
        e.Mode = mode;
        e.DPI = dpi;
    }
    if (show) show_(*show);
}

void DPICache::modelSelected() {
    std::shared_ptr<const driver::DeviceMap> list = state_.dm().GetDeviceList();
    {
        std::lock_guard lock(mu_);
        // listChanged skips keys that have an entry, so without this clear nothing would be
        // rebuilt.
        deviceDPIs_.clear();
    }
    listChanged(*list);
}

std::optional<DPIData> DPICache::cached(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = deviceDPIs_.find(key);
    if (it == deviceDPIs_.end()) return std::nullopt;
    return it->second;
}

}  // namespace telvik::app
