#include "driver/mouse/mouse_device.hpp"

#include "driver/mouse/mouse_commands.hpp"
#include "driver/mouse/mouse_family.hpp"
#include "driver/mouse/mouse_image.hpp"

namespace telvik::driver::mouse {

bool MouseLink::identifySensor(MouseCommands&, DeviceInfo&) { return true; }

std::vector<DPI> MouseLink::stages(const DPIInfo& dpi) {
    std::vector<DPI> out;
    for (std::uint8_t code : dpi.DPIValues) out.push_back(DPI{0, 0, code});
    return out;
}

void MouseLink::snipeEntries(ConfigData&, std::span<const std::uint8_t>) {}

MouseInterface::MouseInterface(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device)
    : ReaderSession(std::move(hid), std::move(device), mouseFamily().framing, *mouseFamily().reader,
                    mouseFamily().decodeReport) {}

bool MouseInterface::run(const std::function<void(MouseCommands&)>& op) {
    return withDevice(false, [&](hid::HidDevice& dev) {
        MouseCommands commands(dev);
        op(commands);
        return true;
    });
}

MouseDevice::MouseDevice(std::shared_ptr<MouseLink> link) : link_(std::move(link)) {}

Error MouseDevice::Close() { return link_->owner() ? link_->owner()->Close() : Error{}; }
Error MouseDevice::Start(DeviceNotifier* notifier) {
    return link_->owner() ? link_->owner()->Start(notifier) : UnsupportedDevice::Start(notifier);
}
Error MouseDevice::Stop() { return link_->owner() ? link_->owner()->Stop() : UnsupportedDevice::Stop(); }
bool MouseDevice::IsRun() { return link_->owner() && link_->owner()->IsRun(); }

std::optional<DeviceInfo> MouseDevice::GetDeviceInfo() {
    return withCommands(std::optional<DeviceInfo>{}, [&](MouseCommands& cmd) -> std::optional<DeviceInfo> {
        auto model = cmd.GetModelInfo();
        if (!model) return std::nullopt;
        auto info = cmd.GetDeviceInfo(kControlRead, 0);
        if (!info) return std::nullopt;
        if (!link_->identifySensor(cmd, *info)) return std::nullopt;
        info->FWID = model->FWID;
        info->FWVersion = model->FWVersion;
        return info;
    });
}

bool MouseDevice::SetLEDEffect(const LEDEffect& e) {
    return withCommands(false, [&](MouseCommands& cmd) {
        auto info = cmd.SetLEDEffect(e);
        // An answer alone is not enough: the mouse must report the very effect that was asked for.
        return info && info->LEDEffect == e;
    });
}

bool MouseDevice::SetMode(std::uint8_t mode) {
    return withCommands(false, [&](MouseCommands& cmd) {
        return cmd.GetDeviceInfo(static_cast<std::uint8_t>((mode & 3) | kControlSelectMode), 0).has_value();
    });
}

std::vector<DPI> MouseDevice::GetDPI() {
    return withCommands(std::vector<DPI>{}, [&](MouseCommands& cmd) {
        auto table = cmd.GetDPIInfo(kDPIRead);
        if (!table) return std::vector<DPI>{};
        return link_->stages(*table);
    });
}

bool MouseDevice::SetDPI(const std::vector<DPI>& dpis, const std::vector<std::uint64_t>& levels) {
    // The mouse has 8 stages and 4 modes; a list of another size would write a table the
    // pages never meant (the stage bytes of every mode would read 0).
    if (dpis.size() > kDPIStages || levels.size() != 4) return false;
    std::vector<std::uint8_t> codes;
    for (const DPI& d : dpis) codes.push_back(d.Value);
    // Fills the table up to its full size: three given stages become three codes followed by five
    // kDPIUnused.
    codes.resize(kDPIStages, kDPIUnused);
    std::vector<std::uint64_t> stages;
    for (std::uint64_t l : levels) stages.push_back(l & 0xFF);
    return withCommands(false, [&](MouseCommands& cmd) {
        // The table goes first, and the levels are sent only once it is answered. A false result
        // can therefore follow a table that was already accepted.
        if (!cmd.GetDPIInfo(kDPIWrite, codes)) return false;
        return cmd.SetDPILevels(stages).has_value();
    });
}

bool MouseDevice::SetReportRate(const std::vector<std::uint64_t>& usb, const std::vector<std::uint64_t>& wl) {
    // As with SetDPI: one code per mode, or the rates of every mode would be written as 0.
    if (usb.size() != 4 || wl.size() != 4) return false;
    return withCommands(false, [&](MouseCommands& cmd) { return cmd.SetReportRate(usb, wl).has_value(); });
}

bool MouseDevice::SetAdvanceSetting(const AdvanceSetting& s) {
    return withCommands(false, [&](MouseCommands& cmd) { return cmd.SetAdvanceSetting(s).has_value(); });
}

std::optional<ConfigData> MouseDevice::GetConfigData() {
    return withCommands(std::optional<ConfigData>{}, [&](MouseCommands& cmd) -> std::optional<ConfigData> {
        auto block = cmd.flash().read(kConfigAddress, kConfigSize);
        if (!block) return std::nullopt;
        ConfigData c = decodeConfigData(*block);
        link_->snipeEntries(c, *block);
        return c;
    });
}

bool MouseDevice::SetConfigData(const ConfigData& c) {
    return withCommands(false, [&](MouseCommands& cmd) {
        auto block = cmd.flash().read(kConfigAddress, kConfigSize);
        if (!block) return false;
        // The new settings are encoded over the block just read, not over an empty one.
        encodeConfigData(*block, c);
        if (!cmd.flash().write(kConfigAddress, *block)) return false;
        // Writing the flash is not enough; this request makes the mouse take up the new contents,
        // and its answer decides the result.
        return cmd.GetDeviceInfo(kControlTakeFlash, 0).has_value();
    });
}

bool MouseDevice::SetKeyDefine(const Profile& p) {
    // Encoded before the session is entered, so the lock is not held for this work.
    const std::vector<std::uint8_t> image = encodeFlashData(p);
    return withCommands(false, [&](MouseCommands& cmd) {
        // A failed write leaves the old contents in use: the mouse is not told to switch.
        if (!cmd.flash().write(kKeyMapAddress, image)) return false;
        return cmd.GetDeviceInfo(kControlTakeFlash, 0).has_value();
    });
}

bool MouseDevice::Reset() {
    return withCommands(false, [](MouseCommands& cmd) { return cmd.Reset(); });
}

bool MouseDevice::EnterBootLoader() {
    // A receiver does not pass the mouse's boot command on.
    if (!link_->owner()) return false;
    return withCommands(false, [](MouseCommands& cmd) { return cmd.Boot(); });
}

bool MouseDevice::UpgradeFireware(const std::string&, DriverNotifier*) { return EnterBootLoader(); }

}  // namespace telvik::driver::mouse
