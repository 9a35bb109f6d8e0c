// The interfaces every device family implements: a Driver names the HID interfaces it claims
// and opens sessions; a Device is one open session. Sessions report upward through
// DeviceNotifier (the manager); the manager reports to the application through DriverNotifier.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver {

class DriverNotifier;
class BootLoaderEntry;  // upgrade_roles.hpp
class ImageWriter;      // upgrade_roles.hpp

// Error texts of start, stop and close; empty means success.
using Error = std::string;

class Device {
public:
    virtual ~Device() = default;
    virtual Error Close() = 0;
    virtual std::optional<ConfigData> GetConfigData() = 0;
    virtual std::vector<LEDDefine> GetCustomLE() = 0;
    virtual std::vector<DPI> GetDPI() = 0;
    virtual std::optional<DeviceInfo> GetDeviceInfo() = 0;
    virtual bool IsRun() = 0;
    virtual bool Reset() = 0;
    virtual bool SetAdvanceSetting(const AdvanceSetting& s) = 0;
    virtual bool SetConfigData(const ConfigData& c) = 0;
    virtual bool SetCustomLE(const std::vector<LEDDefine>& leds) = 0;
    virtual bool SetDPI(const std::vector<DPI>& dpis, const std::vector<std::uint64_t>& levels) = 0;
    virtual bool SetKeyDefine(const Profile& p) = 0;
    virtual bool SetLEDEffect(const LEDEffect& e) = 0;
    virtual bool SetMode(std::uint8_t mode) = 0;
    virtual bool SetReportRate(const std::vector<std::uint64_t>& usb, const std::vector<std::uint64_t>& wl) = 0;
    virtual Error Start(class DeviceNotifier* notifier) = 0;
    virtual Error Stop() = 0;
    virtual bool UpdateLE(const std::vector<LEDDefine>& leds) = 0;
    virtual bool UpgradeFireware(const std::string& path, DriverNotifier* notifier) = 0;

    // What a family offers beyond the operations above, asked for by the manager instead of
    // knowing families. Each is null (or empty) where the family has none, and lives as long
    // as the session.
    //
    // A running device that restarts into its boot loader on request.
    virtual BootLoaderEntry* bootLoaderEntry() { return nullptr; }
    // A boot loader that writes firmware images.
    virtual ImageWriter* imageWriter() { return nullptr; }
    // A receiver with a paired wireless mouse: the key of the mouse's own entry (empty when
    // the family pairs none), and a session of the mouse reached through this session
    // (null when the family pairs none). This session's reports are link reports: the
    // mouse's entry follows them.
    virtual std::string pairedMouseKey() const { return {}; }
    virtual std::shared_ptr<Device> pairedMouseSession() { return nullptr; }
};

// Implemented by the manager; called by session reader tasks.
class DeviceNotifier {
public:
    virtual ~DeviceNotifier() = default;
    virtual void Panic() = 0;
    virtual void ReadData(const std::string& key, const DeviceInfo& info) = 0;
};

// Implemented by the application; called by the manager and by upgrade operations.
class DriverNotifier {
public:
    virtual ~DriverNotifier() = default;
    virtual void DeviceChanged(const std::string& key, const DeviceInfo& info) = 0;
    virtual void DeviceListChanged(const DeviceMap& list) = 0;
    virtual void Panic() = 0;
    virtual void UpgradeProgress(const std::string& key, std::int64_t percent) = 0;
    // The interfaces of ours that are attached but unusable changed (the whole new list, in
    // path order). Optional: a notifier that shows no reasons ignores it.
    virtual void UnusableDevicesChanged(const std::vector<UnusableDevice>& list) { (void)list; }
};

class HidBackend;

// One device family. Created once by the manager.
class Driver {
public:
    virtual ~Driver() = default;
    virtual DriverInfo Info() const = 0;
    // Opens the interface by its Path; on failure the HID layer's error and no session.
    struct OpenResult {
        std::shared_ptr<Device> device;
        Error error;
        bool accessDenied = false;  // as the HID layer said (hid::OpenResult)
    };
    virtual OpenResult Open(const HidDeviceInfo& hid) = 0;
    // The interfaces it claims are boot loaders: their sessions run no reader and stay
    // listed while they are attached, and a failed upgrade has them opened anew.
    virtual bool ClaimsBootLoaders() const { return false; }
};

}  // namespace telvik::driver
