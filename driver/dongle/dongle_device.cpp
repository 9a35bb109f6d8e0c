#include "driver/dongle/dongle_device.hpp"

#include "driver/dongle/dongle_family.hpp"
#include "driver/dongle/dongle_mouse_link.hpp"

namespace telvik::driver::dongle {
std::string mouseKeyOf(const std::string& dongleKey) { return dongleKey + kMouseKeySuffix; }

DongleDevice::DongleDevice(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device)
    : ReaderSession(std::move(hid), std::move(device), dongleFamily().framing, *dongleFamily().reader,
                    dongleFamily().decodeReport) {}

DongleDevice::~DongleDevice() = default;

std::optional<DeviceInfo> DongleDevice::GetDeviceInfo() {
    // One lock spans all four exchanges, so no other operation of this session falls between them.
    return withRelay(std::optional<DeviceInfo>{}, [](DongleCommands& cmd) -> std::optional<DeviceInfo> {
        auto model = cmd.GetModelInfo();
        if (!model) return std::nullopt;
        auto info = cmd.GetDeviceInfo();
        if (!info) return std::nullopt;
        auto mouse = cmd.GetMouseID();
        if (!mouse) return std::nullopt;
        auto kb = cmd.GetKBID();
        if (!kb) return std::nullopt;
        // The link-state record is the base; identities are copied over it only once every query
        // has succeeded.
        info->FWID = model->FWID;
        info->FWVersion = model->FWVersion;
        info->Mouse.DeviceID = mouse->DeviceID;
        info->Mouse.FWID = mouse->FWID;
        info->Mouse.FWVersion = mouse->FWVersion;
        info->KB.DeviceID = kb->DeviceID;
        info->KB.FWID = kb->FWID;
        info->KB.FWVersion = kb->FWVersion;
        return info;
    });
}

bool DongleDevice::EnterBootLoader() {
    return withRelay(false, [](DongleCommands& cmd) { return cmd.Boot(); });
}

std::shared_ptr<Device> DongleDevice::pairedMouseSession() { return NewDongleMouseDevice(shared_from_this()); }

bool DongleDevice::UpgradeFireware(const std::string&, DriverNotifier*) { return EnterBootLoader(); }

}  // namespace telvik::driver::dongle
