// The session of the wireless mouse reached through its dongle. It has no interface, lock or
// reader of its own: every operation takes the dongle session's lock and relays the wired
// mouse's commands through the dongle (12-byte FIFO pieces, 300 ms per attempt). The flash
// image and configuration block are the wired mouse's. Unlike the wired session it knows the
// receiver's sensor table, so its DPI stages and snipe entries carry resolutions, and it is
// never upgraded, started or stopped (the dongle's reader forwards the mouse's reports).
#pragma once

#include <memory>

#include "driver/dongle/dongle_device.hpp"
#include "driver/dongle/dongle_sensors.hpp"
#include "driver/session/session.hpp"

namespace telvik::driver::dongle {

class DongleMouseDevice final : public session::UnsupportedDevice {
public:
    explicit DongleMouseDevice(std::shared_ptr<DongleDevice> dongle);

    std::optional<ConfigData> GetConfigData() override;
    // Empty when the mouse does not answer or its sensor is unknown.
    std::vector<DPI> GetDPI() override;
    std::optional<DeviceInfo> GetDeviceInfo() override;
    bool Reset() override;
    bool SetAdvanceSetting(const AdvanceSetting& s) override;
    bool SetConfigData(const ConfigData& c) override;
    // At most 8 stages and exactly 4 mode stages; other lists are refused without traffic.
    bool SetDPI(const std::vector<DPI>& dpis, const std::vector<std::uint64_t>& levels) override;
    bool SetKeyDefine(const Profile& p) override;
    // True only when the mouse reports back the same seven fields.
    bool SetLEDEffect(const LEDEffect& e) override;
    bool SetMode(std::uint8_t mode) override;
    // Exactly 4 codes in each list; other lists are refused without traffic.
    bool SetReportRate(const std::vector<std::uint64_t>& usb, const std::vector<std::uint64_t>& wl) override;

    const std::shared_ptr<DongleDevice>& dongle() const { return dongle_; }

private:
    // The sensor of this DPI answer, remembered for the session's life once it is found.
    // Called under the dongle's lock, which guards sensor_.
    const SensorInfo* sensorFor(const DPIInfo& dpi);

    const std::shared_ptr<DongleDevice> dongle_;
    const SensorTable sensors_;
    std::shared_ptr<const SensorInfo> sensor_;  // guarded by the dongle's session lock
};

// The Device behind a dongle's "_mouse" entry.
std::shared_ptr<Device> NewDongleMouseDevice(std::shared_ptr<DongleDevice> dongle);

}  // namespace telvik::driver::dongle
