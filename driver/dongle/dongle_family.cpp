#include "driver/dongle/dongle_family.hpp"

#include "driver/dongle/dongle_device.hpp"

namespace telvik::driver::dongle {

const FamilyDescription& dongleFamily() {
    static const FamilyDescription family = [] {
        FamilyDescription f;
        f.name = "Dongle";
        f.interfaces = {{0x32C2, 0x0027, 0xFF0F, 0x0001}};
        f.framing = kFraming;
        f.reader = session::ReaderConfig{
            .readTimeoutMs = 100, .reportTypes = {kCmdLinkState, kCmdRelayStatus}, .endOnReadError = false};
        f.decodeReport = [](std::span<const std::uint8_t> report,
                            const std::string& path) -> std::optional<session::ReaderReport> {
            switch (classifyReport(report)) {
                case ReportKind::LinkState: return session::ReaderReport{path, parseDeviceInfo(report)};
                case ReportKind::MouseState:
                    return session::ReaderReport{mouseKeyOf(path), parseMouseDeviceInfo(report)};
                case ReportKind::Other: break;
            }
            return std::nullopt;
        };
        f.openSession = [](const HidDeviceInfo& hid, std::unique_ptr<hid::HidDevice> device) -> std::shared_ptr<Device> {
            return std::make_shared<DongleDevice>(hid, std::move(device));
        };
        return f;
    }();
    return family;
}

}  // namespace telvik::driver::dongle
