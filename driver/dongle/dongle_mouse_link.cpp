#include "driver/dongle/dongle_mouse_link.hpp"

#include "driver/dongle/dongle_commands.hpp"
#include "driver/dongle/dongle_protocol.hpp"
#include "driver/mouse/mouse_device.hpp"
#include "driver/mouse/mouse_image.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::dongle {

const mouse::MouseWire& relayWire() {
    static const mouse::MouseWire wire{kFraming, &relayMouseCommand, &relayFlashLayout(), false};
    return wire;
}

DongleMouseLink::DongleMouseLink(std::shared_ptr<DongleDevice> dongle)
    : dongle_(std::move(dongle)), sensors_(wirelessSensorTable()) {}

bool DongleMouseLink::run(const std::function<void(mouse::MouseCommands&)>& op) {
    return dongle_->withHandle(false, [&](hid::HidDevice& dev) {
        mouse::MouseCommands commands(dev, relayWire());
        op(commands);
        return true;
    });
}

const SensorInfo* DongleMouseLink::sensorFor(const DPIInfo& dpi) {
    // A sensor once found is kept, whatever a later answer says.
    if (!sensor_) sensor_ = findSensor(sensors_, dpi.SensorID);
    return sensor_.get();
}

bool DongleMouseLink::identifySensor(mouse::MouseCommands& commands, DeviceInfo& info) {
    auto dpi = commands.GetDPIInfo(mouse::kDPIRead);
    if (!dpi) return false;
    sensorFor(*dpi);
    info.SensorID = dpi->SensorID;
    info.SensorInfo = sensor_;
    return true;
}

std::vector<DPI> DongleMouseLink::stages(const DPIInfo& dpi) {
    List<DPI> stages = stagesOf(sensorFor(dpi), dpi.DPIValues);
    return stages ? std::move(*stages) : std::vector<DPI>{};
}

void DongleMouseLink::snipeEntries(ConfigData& config, std::span<const std::uint8_t> block) {
    // Through the receiver the snipe entries carry the sensor's resolution too.
    config.SnipeDPIPlus = snipeEntry(sensor_.get(), block[mouse::kConfigSnipePlus]);
    config.SnipeDPISub = snipeEntry(sensor_.get(), block[mouse::kConfigSnipeSub]);
}

std::shared_ptr<Device> NewDongleMouseDevice(std::shared_ptr<DongleDevice> dongle) {
    return std::make_shared<mouse::MouseDevice>(std::make_shared<DongleMouseLink>(std::move(dongle)));
}

}  // namespace telvik::driver::dongle
