// The firmware upgrade as the pages ask for it: check the request, read and check the image
// once, and have the device manager upgrade the device with it through the device's own
// boot loader (driver/manager/upgrade_coordinator.hpp). While it runs, its key is one of the
// upgrades under way: list events are dropped until the last one ends (event_pusher), and
// its progress events carry the key it was started for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/events/event_pusher.hpp"
#include "driver/upgrade_outcome.hpp"

namespace telvik::app {

// The failure texts, in the order in which the checks meet them.
inline constexpr const char* kErrAlreadyUpgrading = "The device is already being upgraded";
inline constexpr const char* kErrNoDeviceData = "The DeviceData does not exist";
inline constexpr const char* kErrModelMismatch = "The ModelID does not match";
inline constexpr const char* kErrNoFirmwareFile = "The firmware file does not exist";
inline constexpr const char* kErrForeignImage = "The firmware is not for this device";
inline constexpr const char* kErrSwitchBootMode = "The device switch boot mode failed";
inline constexpr const char* kErrEnterBootMode = "The device enter boot mode failed";
inline constexpr const char* kErrEraseFailed = "The device flash erase failed";
// Followed by the failed chunk's number, counted from 1.
inline constexpr const char* kErrWriteFailedAtBlock = "The device flash write failed at block ";
inline constexpr const char* kErrVerifyFailed = "The device flash verification failed";
inline constexpr const char* kErrStartFailed = "The device did not start the new firmware";
inline constexpr const char* kErrNotBack = "The device did not come back after the upgrade";
inline constexpr const char* kErrUpgradeFailed = "The device upgrade failed";

// <data folder>/resources/app/device/<ModelID>/data/firmware.bin; empty for a ModelID that
// cannot name a folder.
std::filesystem::path getFirmwarePath(const std::filesystem::path& dataFolder, std::string_view modelID);

// The text the pages get for an upgrade's outcome (empty for Ok).
std::string upgradeFailureText(driver::UpgradeOutcome outcome);

// Upgrades the device under `key` with the image shipped for `modelID`. Empty text on
// success (the device is listed again running the image), else one of the texts above.
// Blocks for the whole upgrade.
std::string upgradeFireware(AppState& state, DeviceEventPusher& notifier, const std::string& key,
                            const std::string& modelID);

}  // namespace telvik::app
