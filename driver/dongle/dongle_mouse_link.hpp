// The link to the wireless mouse behind a receiver: its commands relayed over the radio with
// the receiver's handle under the receiver's session lock (12-byte FIFO pieces, 300 ms per
// attempt). The mouse's operations are the wired mouse's (mouse_device.hpp); what the link
// adds is the receiver's sensor table, so DPI stages and snipe entries carry resolutions.
#pragma once

#include <memory>

#include "driver/dongle/dongle_device.hpp"
#include "driver/dongle/dongle_sensors.hpp"
#include "driver/mouse/mouse_link.hpp"

namespace telvik::driver::dongle {

// The wire of the relay: the receiver's framing, the raised codes, the relayed flash.
const mouse::MouseWire& relayWire();

class DongleMouseLink final : public mouse::MouseLink {
public:
    explicit DongleMouseLink(std::shared_ptr<DongleDevice> dongle);

    bool run(const std::function<void(mouse::MouseCommands&)>& op) override;
    bool identifySensor(mouse::MouseCommands& commands, DeviceInfo& info) override;
    // Empty when the sensor is unknown.
    std::vector<DPI> stages(const DPIInfo& dpi) override;
    void snipeEntries(ConfigData& config, std::span<const std::uint8_t> block) override;

private:
    // The sensor of this DPI answer, remembered for the link's life once it is found.
    // Called under the receiver's lock (inside run), which guards sensor_.
    const SensorInfo* sensorFor(const DPIInfo& dpi);

    const std::shared_ptr<DongleDevice> dongle_;
    const SensorTable sensors_;
    std::shared_ptr<const SensorInfo> sensor_;  // guarded by the receiver's session lock
};

// The Device behind a receiver's "_mouse" entry: the one mouse device over this link.
std::shared_ptr<Device> NewDongleMouseDevice(std::shared_ptr<DongleDevice> dongle);

}  // namespace telvik::driver::dongle
