/*
 * Serves the paired mouse's operations by handing each one to the dongle session's withRelay as a
 * lambda that issues commands on a DongleCommands. Operations of several commands stop at the
 * first one that fails, so later steps can rely on earlier ones. The state kept between calls is
 * the sensor: GetDeviceInfo and GetDPI look it up from a DPI answer, while GetConfigData merely
 * uses it, so snipe entries carry resolutions only after one of those two has found it. Flash
 * changes go out as a write followed by the command that makes the mouse take the new contents.
 */
#include "driver/dongle/dongle_mouse_device.hpp"

#include "driver/mouse/mouse_image.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::dongle {

// Sharing ownership keeps the dongle session alive for as long as this mouse session exists.
DongleMouseDevice::DongleMouseDevice(std::shared_ptr<DongleDevice> dongle)
    : dongle_(std::move(dongle)), sensors_(wirelessSensorTable()) {}

std::shared_ptr<Device> NewDongleMouseDevice(std::shared_ptr<DongleDevice> dongle) {
    return std::make_shared<DongleMouseDevice>(std::move(dongle));
}

// The returned pointer stays valid for the session's life, because sensor_ is not replaced once
// set. An unknown identifier leaves it null, so the next DPI answer tries again.
const SensorInfo* DongleMouseDevice::sensorFor(const DPIInfo& dpi) {
    // A sensor once found is kept, whatever a later answer says.
    if (!sensor_) sensor_ = findSensor(sensors_, dpi.SensorID);
    return sensor_.get();
}

std::optional<DeviceInfo> DongleMouseDevice::GetDeviceInfo() {
    return dongle_->withRelay(std::optional<DeviceInfo>{}, [&](DongleCommands& cmd) -> std::optional<DeviceInfo> {
        auto model = cmd.GetMouseModelInfo();
        if (!model) return std::nullopt;
        auto info = cmd.GetMouseDeviceInfo(mouse::kControlRead, 0);
        if (!info) return std::nullopt;
        // The sensor identifier comes only from the DPI answer, so it is requested here although
        // the stages are not returned.
        auto dpi = cmd.GetMouseDPIInfo(mouse::kDPIRead);
        if (!dpi) return std::nullopt;
        sensorFor(*dpi);
        info->FWID = model->FWID;
        info->FWVersion = model->FWVersion;
        info->SensorID = dpi->SensorID;
        info->SensorInfo = sensor_;
        return info;
    });
}

std::vector<DPI> DongleMouseDevice::GetDPI() {
    return dongle_->withRelay(std::vector<DPI>{}, [&](DongleCommands& cmd) {
        auto dpi = cmd.GetMouseDPIInfo(mouse::kDPIRead);
        if (!dpi) return std::vector<DPI>{};
        List<DPI> stages = stagesOf(sensorFor(*dpi), dpi->DPIValues);
        return stages ? std::move(*stages) : std::vector<DPI>{};
    });
}

bool DongleMouseDevice::SetDPI(const std::vector<DPI>& dpis, const std::vector<std::uint64_t>& levels) {
    // The mouse has 8 stages and 4 modes; other lists would go out as zero codes or stages.
    const auto codes = dpiCodesFor(dpis);
    if (!codes || levels.size() != kModeCount) return false;
    std::vector<std::uint64_t> stages;
    // Just the low byte of each level is kept: 0x102 goes out as 0x02.
    for (std::uint64_t l : levels) stages.push_back(l & 0xFF);
    return dongle_->withRelay(false, [&](DongleCommands& cmd) {
        // The code table goes out before the levels. When the second command fails the result is
        // false, although the mouse has already answered the new table.
        if (!cmd.GetMouseDPIInfo(mouse::kDPIWrite, *codes)) return false;
        return cmd.SetMouseDPILevels(stages).has_value();
    });
}

bool DongleMouseDevice::SetReportRate(const std::vector<std::uint64_t>& usb, const std::vector<std::uint64_t>& wl) {
    if (usb.size() != kModeCount || wl.size() != kModeCount) return false;
    return dongle_->withRelay(false, [&](DongleCommands& cmd) { return cmd.SetMouseReportRate(usb, wl).has_value(); });
}

bool DongleMouseDevice::SetAdvanceSetting(const AdvanceSetting& s) {
    return dongle_->withRelay(false, [&](DongleCommands& cmd) { return cmd.SetMouseAdvanceSetting(s).has_value(); });
}

bool DongleMouseDevice::SetLEDEffect(const LEDEffect& e) {
    return dongle_->withRelay(false, [&](DongleCommands& cmd) {
        auto info = cmd.SetMouseLEDEffect(e);
        return info && info->LEDEffect == e;
    });
}

bool DongleMouseDevice::SetMode(std::uint8_t mode) {
    return dongle_->withRelay(false, [&](DongleCommands& cmd) {
        // Masking keeps the mode within 0 to 3 (6 becomes 2), so a larger value cannot set other
        // control bits.
        return cmd.GetMouseDeviceInfo(static_cast<std::uint8_t>((mode & 3) | mouse::kControlSelectMode), 0)
            .has_value();
    });
}

std::optional<ConfigData> DongleMouseDevice::GetConfigData() {
    return dongle_->withRelay(std::optional<ConfigData>{}, [&](DongleCommands& cmd) -> std::optional<ConfigData> {
        auto block = cmd.mouseFlash().read(mouse::kConfigAddress, mouse::kConfigSize);
        if (!block) return std::nullopt;
        ConfigData c = mouse::decodeConfigData(*block);
        // Through the dongle the snipe entries carry the sensor's resolution too.
        c.SnipeDPIPlus = snipeEntry(sensor_.get(), (*block)[mouse::kConfigSnipePlus]);
        c.SnipeDPISub = snipeEntry(sensor_.get(), (*block)[mouse::kConfigSnipeSub]);
        return c;
    });
}

bool DongleMouseDevice::SetConfigData(const ConfigData& c) {
    return dongle_->withRelay(false, [&](DongleCommands& cmd) {
        // The current block is read first and edited in place, so bytes that encodeConfigData
        // leaves alone are written back as they were. Without that read nothing is written.
        auto block = cmd.mouseFlash().read(mouse::kConfigAddress, mouse::kConfigSize);
        if (!block) return false;
        mouse::encodeConfigData(*block, c);
        if (!cmd.mouseFlash().write(mouse::kConfigAddress, *block)) return false;
        return cmd.GetMouseDeviceInfo(mouse::kControlTakeFlash, 0).has_value();
    });
}

bool DongleMouseDevice::SetKeyDefine(const Profile& p) {
    // The image is encoded before the dongle's lock is taken, so this work does not hold up other
    // operations.
    const std::vector<std::uint8_t> image = mouse::encodeFlashData(p);
    return dongle_->withRelay(false, [&](DongleCommands& cmd) {
        // A failed write leaves the old contents in use: the mouse is not told to switch.
        if (!cmd.mouseFlash().write(mouse::kKeyMapAddress, image)) return false;
        return cmd.GetMouseDeviceInfo(mouse::kControlTakeFlash, 0).has_value();
    });
}

bool DongleMouseDevice::Reset() {
    return dongle_->withRelay(false, [](DongleCommands& cmd) { return cmd.MouseReset(); });
}

}  // namespace telvik::driver::dongle
