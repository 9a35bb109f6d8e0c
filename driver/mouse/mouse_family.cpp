#include "driver/mouse/mouse_family.hpp"

#include "driver/mouse/mouse_commands.hpp"
#include "driver/mouse/mouse_device.hpp"

namespace telvik::driver::mouse {

const FamilyDescription& mouseFamily() {
    static const FamilyDescription family = [] {
        FamilyDescription f;
        f.name = "Mouse";
        f.interfaces = {{0x32C2, 0x0024, 0xFF0F, 0x0001}};
        f.framing = kFraming;
        f.reader = session::ReaderConfig{.readTimeoutMs = 100, .reportTypes = {kCmdStatus}, .endOnReadError = true};
        f.decodeReport = [](std::span<const std::uint8_t> report, const std::string& path) {
            return std::optional(session::ReaderReport{path, parseDeviceInfo(report)});
        };
        f.flash = &flashLayout();
        f.openSession = [](const HidDeviceInfo& hid, std::unique_ptr<hid::HidDevice> device) -> std::shared_ptr<Device> {
            return std::make_shared<MouseDevice>(std::make_shared<MouseInterface>(hid, std::move(device)));
        };
        return f;
    }();
    return family;
}

}  // namespace telvik::driver::mouse
