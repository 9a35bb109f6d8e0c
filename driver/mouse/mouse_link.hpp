// The road a mouse's commands take: its own interface (MouseInterface: its handle, lock and
// reader), or its receiver's relay over the radio (dongle_mouse_link.hpp). The one mouse
// device (mouse_device.hpp) runs its operations over either; what the road knows of the
// mouse's sensors (a receiver carries the sensor table) comes with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "driver/interfaces.hpp"
#include "driver/mouse/mouse_commands.hpp"
#include "driver/records.hpp"
#include "driver/session/session.hpp"

namespace telvik::driver::mouse {

class MouseLink {
public:
    virtual ~MouseLink() = default;
    // Runs op(commands) under the lock of the session that owns the handle; false (op not
    // run) when that handle is closed. The calls below are made from inside op.
    virtual bool run(const std::function<void(MouseCommands&)>& op) = 0;
    // The session that owns the handle and its life (Close, Start, Stop, IsRun, the switch
    // to the boot loader); null when the link goes through another device's session, which
    // owns all that.
    virtual Device* owner() { return nullptr; }

    // Completes an identity read: the sensor, where the link knows sensors (false when its
    // read went unanswered).
    virtual bool identifySensor(MouseCommands& commands, DeviceInfo& info);
    // The DPI stages of a DPI answer: register codes only, unless the link knows the sensor.
    virtual std::vector<DPI> stages(const DPIInfo& dpi);
    // The snipe entries of a configuration block read, where the link knows the sensor.
    virtual void snipeEntries(ConfigData& config, std::span<const std::uint8_t> block);
};

// The mouse's own interface: the session that owns the handle, with the reader that hands on
// the mouse's status reports.
class MouseInterface final : public session::ReaderSession, public MouseLink {
public:
    MouseInterface(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device);
    bool run(const std::function<void(MouseCommands&)>& op) override;
    Device* owner() override { return this; }
};

}  // namespace telvik::driver::mouse
