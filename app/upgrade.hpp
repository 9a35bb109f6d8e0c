// The firmware upgrade as the pages ask for it: check the request and the image, switch the
// device into its boot loader, wait for the manager to list the boot loader and have its
// session write, verify and start the image. While it runs, the upgrade key holds the
// device key, which holds back list events and labels progress events (event_pusher).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/events/event_pusher.hpp"
#include "driver/upgrade_outcome.hpp"

namespace telvik::app {

// The failure texts, in the order in which the checks meet them.
inline constexpr const char* kErrNoDeviceData = "The DeviceData does not exist";
inline constexpr const char* kErrModelMismatch = "The ModelID does not match";
inline constexpr const char* kErrNoFirmwareFile = "The firmware file does not exist";
// The image checks made before the device is touched.
inline constexpr const char* kErrFirmwareUnreadable = "The firmware file cannot be read";
inline constexpr const char* kErrFirmwareDamaged = "The firmware file is damaged";
inline constexpr const char* kErrFirmwareTooLarge = "The firmware file is too large for the device";
inline constexpr const char* kErrFirmwareWrongModel = "The firmware file is for another model";
inline constexpr const char* kErrBootDeviceExists = "Boot device exists";
inline constexpr const char* kErrSwitchBootMode = "The device switch boot mode failed";
inline constexpr const char* kErrEnterBootMode = "The device enter boot mode failed";
inline constexpr const char* kErrUpgradeFailed = "The device upgrade failed";

// <data folder>/resources/app/device/<ModelID>/data/firmware.bin; empty for a ModelID that
// cannot name a folder.
std::filesystem::path getFirmwarePath(const std::filesystem::path& dataFolder, std::string_view modelID);

// The text the pages get for an image that failed its check (empty for Ok).
std::string imageFailureText(driver::UpgradeOutcome outcome);

// Upgrades the device under `key` with the image shipped for `modelID`. Empty text on
// success, else one of the texts above. Blocks for the whole upgrade; when it ends, the
// notifier sends the list it held back meanwhile.
std::string upgradeFireware(AppState& state, DriverNotifier& notifier, const std::string& key,
                            const std::string& modelID);

}  // namespace telvik::app
