// The sensors a wireless mouse may carry, as the dongle's mouse reports them (byte 2 of the
// DPI answer), with each sensor's eight DPI steps and their register codes; the lookups that
// turn register codes into DPI entries; and the register codes a SetDPI writes. Pure: no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver::dongle {

inline constexpr std::size_t kDPISteps = 8;      // entries per sensor, stages per DPI table
inline constexpr std::uint8_t kUnusedStage = 0xFF;  // register code of a stage not in use

using SensorTable = std::map<std::uint8_t, std::shared_ptr<const SensorInfo>>;

// A fresh table of the 16 known sensors (each session builds its own).
SensorTable wirelessSensorTable();

// The sensor with this identifier, or null when it is unknown.
std::shared_ptr<const SensorInfo> findSensor(const SensorTable& table, std::uint8_t sensorID);

// One DPI entry per register code, in stage order: Value is the code, Level and DPI those of
// the first step of the sensor with that code (0 and 0 when none has it, as for an unused
// stage). Nothing when no sensor is known.
List<DPI> stagesOf(const SensorInfo* sensor, std::span<const std::uint8_t> codes);

// A snipe entry of the configuration block: the sensor's step whose code equals `code` (a
// later equal step wins), or all zero when no sensor is known or none has that code.
DPI snipeEntry(const SensorInfo* sensor, std::uint8_t code);

// The eight register codes SetDPI writes: the Value of each given entry in order, padded with
// 0xFF. Nothing for more than eight entries: the mouse holds eight stages.
std::optional<std::array<std::uint8_t, kDPISteps>> dpiCodesFor(std::span<const DPI> dpis);

}  // namespace telvik::driver::dongle
