/*
 * Translates between sensor register codes and DPI entries by means of a fixed table.
 * wirelessSensorTable turns the rows into shared records keyed by sensor identifier, and
 * findSensor picks one of them. stagesOf and snipeEntry then go from codes to entries, while
 * dpiCodesFor goes back without needing a sensor, since each entry carries its code in Value.
 * Unknown sensors and codes are ordinary results here, not errors.
 */
#include "driver/dongle/dongle_sensors.hpp"

#include <algorithm>

namespace telvik::driver::dongle {
namespace {

struct Step {
    std::int64_t dpi;
    std::uint8_t code;
};

// Steps are listed by rising resolution, and a step's position gives its level. Codes need not
// rise with it: sensor 1 has 0x88 for 800 but 0x85 for 4000, so they must be looked up, not
// calculated. A row with fewer than eight steps would still compile, with zero steps at its end.
struct Row {
    std::uint8_t id;
    const char* name;
    std::array<Step, kDPISteps> steps;
};

// The sensor table built into the receiver's firmware.
constexpr Row kRows[] = {
    {1, "S201B", {{{800, 0x88}, {1000, 0x89}, {1200, 0x8A}, {1600, 0x8B}, {2000, 0x82}, {2400, 0x83}, {3200, 0x84}, {4000, 0x85}}}},
    {2, "KA8", {{{600, 0x05}, {800, 0x43}, {1000, 0x44}, {1200, 0x45}, {1600, 0x46}, {2000, 0xC4}, {2400, 0xC5}, {3200, 0xC6}}}},
    {4, "KA5857", {{{800, 0x15}, {1000, 0x1A}, {1200, 0x20}, {1600, 0x2A}, {2000, 0x35}, {2400, 0x3F}, {3200, 0xAA}, {4000, 0xB5}}}},
    {5, "PAN3205_TJ3R", {{{600, 0x40}, {800, 0x41}, {1000, 0x42}, {1200, 0x43}, {1600, 0x44}, {2000, 0xC2}, {2400, 0xC3}, {3200, 0xC4}}}},
    {6, "PAN3205_TJNT", {{{600, 0x40}, {800, 0x41}, {1000, 0x42}, {1200, 0x43}, {1600, 0x44}, {2000, 0xC2}, {2400, 0xC3}, {3200, 0xC4}}}},
    {10, "MX8650A", {{{600, 0x06}, {800, 0x44}, {1000, 0x45}, {1200, 0x46}, {1600, 0x47}, {2000, 0xC5}, {2400, 0xC6}, {3200, 0xC7}}}},
    {14, "S203", {{{800, 0x10}, {1200, 0x18}, {1600, 0x20}, {2400, 0x30}, {3200, 0x40}, {4000, 0x50}, {5000, 0x64}, {6400, 0x80}}}},
    {15, "KA8G2", {{{800, 0x0E}, {1000, 0x11}, {1200, 0x15}, {1600, 0x1B}, {2000, 0x22}, {2400, 0x28}, {3200, 0x36}, {4000, 0x43}}}},
    {16, "S205", {{{800, 0x10}, {1200, 0x18}, {1600, 0x20}, {2400, 0x30}, {3200, 0x40}, {4000, 0x50}, {5000, 0x64}, {6400, 0x80}}}},
    {18, "SG8912", {{{800, 0x15}, {1000, 0x1A}, {1200, 0x20}, {1600, 0x2A}, {2000, 0x35}, {2400, 0x3F}, {3200, 0xAA}, {4000, 0xB5}}}},
    {19, "PAN3220-TJDS", {{{800, 0x15}, {1000, 0x1A}, {1200, 0x20}, {1600, 0x2A}, {2000, 0x35}, {2400, 0x3F}, {3200, 0x54}, {4000, 0x69}}}},
    {20, "PAN3220-TJDL", {{{800, 0x15}, {1000, 0x1A}, {1200, 0x20}, {1600, 0x2A}, {2000, 0x35}, {2400, 0x3F}, {3200, 0x54}, {4000, 0x69}}}},
    {21, "PAN3212X", {{{800, 0x15}, {1000, 0x1A}, {1200, 0x20}, {1600, 0x2A}, {2000, 0x35}, {2400, 0x3F}, {3200, 0xAA}, {4000, 0xB5}}}},
    {24, "FTC3065XY-D", {{{600, 0x02}, {800, 0x40}, {1000, 0x41}, {1200, 0x42}, {1600, 0x43}, {2000, 0xC1}, {2400, 0xC2}, {3200, 0xC3}}}},
    {25, "PAN3610", {{{800, 0x04}, {1000, 0x05}, {1200, 0x06}, {1600, 0x08}, {2000, 0x0A}, {2400, 0x0C}, {3200, 0x10}, {4000, 0x8A}}}},
    {26, "PAN3325", {{{800, 0x12}, {1000, 0x16}, {1200, 0x1B}, {1600, 0x24}, {2000, 0x37}, {2400, 0x49}, {3200, 0x5C}, {4000, 0x73}}}},
};

}  // namespace

SensorTable wirelessSensorTable() {
    SensorTable table;
    for (const Row& row : kRows) {
        auto sensor = std::make_shared<SensorInfo>();
        sensor->Name = row.name;
        std::vector<DPI> dpis;
        // Levels count from 1, which leaves 0 to mark an entry without a matching step. For sensor
        // 14 the second step becomes level 2, 1200, code 0x18.
        for (std::size_t i = 0; i < kDPISteps; ++i)
            dpis.push_back(DPI{static_cast<std::uint8_t>(i + 1), row.steps[i].dpi, row.steps[i].code});
        sensor->DPIs = std::move(dpis);
        // emplace keeps the first record for an identifier, so a second row with the same one
        // would be silently ignored.
        table.emplace(row.id, std::move(sensor));
    }
    return table;
}

std::shared_ptr<const SensorInfo> findSensor(const SensorTable& table, std::uint8_t sensorID) {
    auto it = table.find(sensorID);
    return it == table.end() ? nullptr : it->second;
}

List<DPI> stagesOf(const SensorInfo* sensor, std::span<const std::uint8_t> codes) {
    if (!sensor) return std::nullopt;
    std::vector<DPI> stages;
    for (std::uint8_t code : codes) {
        // The raw code survives when no step matches. With sensor 14, 0x20 yields level 3 and
        // 1600, while 0xFF yields level 0, DPI 0 and Value 0xFF.
        DPI entry{0, 0, code};
        if (sensor->DPIs) {
            auto it = std::find_if(sensor->DPIs->begin(), sensor->DPIs->end(),
                                   [code](const DPI& d) { return d.Value == code; });
            if (it != sensor->DPIs->end()) entry = *it;
        }
        stages.push_back(entry);
    }
    return stages;
}

// Unlike stagesOf, this drops an unmatched code: with sensor 14, 0x11 gives Value 0 rather than
// 0x11.
DPI snipeEntry(const SensorInfo* sensor, std::uint8_t code) {
    DPI found;
    if (!sensor || !sensor->DPIs) return found;
    for (const DPI& d : *sensor->DPIs)
        if (d.Value == code) found = d;
    return found;
}

std::optional<std::array<std::uint8_t, kDPISteps>> dpiCodesFor(std::span<const DPI> dpis) {
    // This bound also protects the fixed array, which the loop below fills by index.
    if (dpis.size() > kDPISteps) return std::nullopt;
    std::array<std::uint8_t, kDPISteps> codes;
    // Filling first gives stages beyond the list a defined code: entries 0x10 and 0x18 yield 10 18
    // followed by six FF.
    codes.fill(kUnusedStage);
    for (std::size_t i = 0; i < dpis.size(); ++i) codes[i] = dpis[i].Value;
    return codes;
}

}  // namespace telvik::driver::dongle
