#include "driver/mouse/mouse_device.hpp"

namespace telvik::driver::mouse {
namespace {

session::ReaderConfig readerConfig() {
    session::ReaderConfig c;
    c.readTimeoutMs = 100;
    c.reportTypes = {kCmdStatus};
    c.endOnReadError = true;
    return c;
}

std::optional<session::ReaderReport> decodeStatus(std::span<const std::uint8_t> report, const std::string& path) {
    return session::ReaderReport{path, parseDeviceInfo(report)};
}

}  // namespace

MouseDevice::MouseDevice(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device)
    : ReaderSession(std::move(hid), std::move(device), kFraming, readerConfig(), decodeStatus) {}

std::optional<DeviceInfo> MouseDevice::GetDeviceInfo() {
    return withDevice(std::optional<DeviceInfo>{}, [](hid::HidDevice& dev) -> std::optional<DeviceInfo> {
        auto model = MouseDriver::CMD_GetModelInfo(dev);
        if (!model) return std::nullopt;
        auto info = MouseDriver::CMD_GetDeviceInfo(dev, kControlRead, 0);
        if (!info) return std::nullopt;
        info->FWID = model->FWID;
        info->FWVersion = model->FWVersion;
        return info;
    });
}

bool MouseDevice::SetLEDEffect(const LEDEffect& e) {
    return withDevice(false, [&](hid::HidDevice& dev) {
        auto info = MouseDriver::CMD_SetLEDEffect(dev, e);
        return info && info->LEDEffect == e;
    });
}

bool MouseDevice::SetMode(std::uint8_t mode) {
    return withDevice(false, [&](hid::HidDevice& dev) {
        return MouseDriver::CMD_GetDeviceInfo(dev, static_cast<std::uint8_t>((mode & 3) | kControlSelectMode), 0)
            .has_value();
    });
}

std::vector<DPI> MouseDevice::GetDPI() {
    return withDevice(std::vector<DPI>{}, [](hid::HidDevice& dev) {
        std::vector<DPI> out;
        auto table = MouseDriver::CMD_GetDPIInfo(dev, kDPIRead);
        if (!table) return out;
        for (std::uint8_t code : table->DPIValues) out.push_back(DPI{0, 0, code});
        return out;
    });
}

bool MouseDevice::SetDPI(const std::vector<DPI>& dpis, const std::vector<std::uint64_t>& levels) {
    // The mouse has 8 stages and 4 modes; a list of another size would write a table the
    // pages never meant (the stage bytes of every mode would read 0).
    if (dpis.size() > kDPIStages || levels.size() != 4) return false;
    std::vector<std::uint8_t> codes;
    for (const DPI& d : dpis) codes.push_back(d.Value);
    codes.resize(kDPIStages, kDPIUnused);
    std::vector<std::uint64_t> stages;
    for (std::uint64_t l : levels) stages.push_back(l & 0xFF);
    return withDevice(false, [&](hid::HidDevice& dev) {
        if (!MouseDriver::CMD_GetDPIInfo(dev, kDPIWrite, codes)) return false;
        return MouseDriver::CMD_SetDPILevels(dev, stages).has_value();
    });
}

bool MouseDevice::SetReportRate(const std::vector<std::uint64_t>& usb, const std::vector<std::uint64_t>& wl) {
    // As with SetDPI: one code per mode, or the rates of every mode would be written as 0.
    if (usb.size() != 4 || wl.size() != 4) return false;
    return withDevice(false,
                      [&](hid::HidDevice& dev) { return MouseDriver::CMD_SetReportRate(dev, usb, wl).has_value(); });
}

bool MouseDevice::SetAdvanceSetting(const AdvanceSetting& s) {
    return withDevice(false,
                      [&](hid::HidDevice& dev) { return MouseDriver::CMD_SetAdvanceSetting(dev, s).has_value(); });
}

std::optional<ConfigData> MouseDevice::GetConfigData() {
    return withDevice(std::optional<ConfigData>{}, [](hid::HidDevice& dev) -> std::optional<ConfigData> {
        auto block = MouseDriver::ReadFlash(dev, kConfigAddress, kConfigSize);
        if (!block) return std::nullopt;
        return decodeConfigData(*block);
    });
}

bool MouseDevice::SetConfigData(const ConfigData& c) {
    return withDevice(false, [&](hid::HidDevice& dev) {
        auto block = MouseDriver::ReadFlash(dev, kConfigAddress, kConfigSize);
        if (!block) return false;
        encodeConfigData(*block, c);
        if (!MouseDriver::WriteFlash(dev, kConfigAddress, *block)) return false;
        return MouseDriver::CMD_GetDeviceInfo(dev, kControlTakeFlash, 0).has_value();
    });
}

bool MouseDevice::SetKeyDefine(const Profile& p) {
    const std::vector<std::uint8_t> image = encodeFlashData(p);
    return withDevice(false, [&](hid::HidDevice& dev) {
        // A failed write leaves the old contents in use: the mouse is not told to switch.
        if (!MouseDriver::WriteFlash(dev, kKeyMapAddress, image)) return false;
        return MouseDriver::CMD_GetDeviceInfo(dev, kControlTakeFlash, 0).has_value();
    });
}

bool MouseDevice::Reset() {
    return withDevice(false, [](hid::HidDevice& dev) { return MouseDriver::CMD_Reset(dev); });
}

bool MouseDevice::UpgradeFireware(const std::string&, DriverNotifier*) {
    return withDevice(false, [](hid::HidDevice& dev) { return MouseDriver::CMD_Boot(dev); });
}

}  // namespace telvik::driver::mouse
