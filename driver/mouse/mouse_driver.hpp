// The wired mouse driver: claims the mouse's configuration interface, opens sessions on it,
// and runs each mouse command through the command exchange (3 attempts, 100 ms answer wait,
// echo and status rules from the protocol). The commands take the open handle; the session
// that calls them holds its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/mouse/mouse_flash.hpp"
#include "driver/mouse/mouse_protocol.hpp"
#include "driver/session/exchange.hpp"

namespace telvik::driver::mouse {

inline constexpr session::Framing kFraming{kInputLength, kOutputLength, kReportID, false};

class MouseDriver final : public Driver {
public:
    explicit MouseDriver(hid::HidBackend& backend) : backend_(backend) {}

    DriverInfo Info() const override { return driverInfo(); }
    // Opens the interface by its path; a new, unstarted MouseDevice.
    OpenResult Open(const HidDeviceInfo& hid) override;

    static std::optional<DeviceInfo> CMD_GetModelInfo(hid::HidDevice& dev);
    static std::optional<DeviceInfo> CMD_GetDeviceInfo(hid::HidDevice& dev, std::uint8_t control,
                                                       std::uint8_t parameter);
    static std::optional<DeviceInfo> CMD_SetDPILevels(hid::HidDevice& dev, std::span<const std::uint64_t> levels);
    static std::optional<DeviceInfo> CMD_SetReportRate(hid::HidDevice& dev, std::span<const std::uint64_t> usb,
                                                       std::span<const std::uint64_t> wireless);
    static std::optional<DeviceInfo> CMD_SetAdvanceSetting(hid::HidDevice& dev, const AdvanceSetting& s);
    static std::optional<DeviceInfo> CMD_SetLEDEffect(hid::HidDevice& dev, const LEDEffect& e);
    static std::optional<DPIInfo> CMD_GetDPIInfo(hid::HidDevice& dev, std::uint8_t control,
                                                 std::span<const std::uint8_t> codes = {});
    // False without traffic for more than 28 bytes.
    static bool CMD_WriteFIFO(hid::HidDevice& dev, std::uint8_t offset, std::span<const std::uint8_t> data);
    static bool CMD_WriteFlash(hid::HidDevice& dev, std::uint16_t address, std::size_t length,
                               std::uint16_t checksum);
    // The 27 data bytes of the answer (the caller keeps the first `length`); nothing without
    // traffic for more than 27.
    static std::optional<std::vector<std::uint8_t>> CMD_ReadFlash(hid::HidDevice& dev, std::uint16_t address,
                                                                  std::size_t length);
    static bool CMD_EraseFlash(hid::HidDevice& dev, std::uint8_t bank);
    static bool CMD_Boot(hid::HidDevice& dev);
    // No answer: true as soon as one of at most 3 writes is accepted.
    static bool CMD_Reset(hid::HidDevice& dev);

    // The flash procedures over these commands.
    static FlashCommands flashCommands(hid::HidDevice& dev);
    static bool WriteFlash(hid::HidDevice& dev, std::uint16_t address, std::span<const std::uint8_t> data);
    static bool WriteFIFO(hid::HidDevice& dev, std::span<const std::uint8_t> chunk);
    static std::optional<std::vector<std::uint8_t>> ReadFlash(hid::HidDevice& dev, std::uint16_t address,
                                                              std::size_t length);

private:
    hid::HidBackend& backend_;
};

// The mouse driver over a HID backend that outlives it.
std::shared_ptr<Driver> NewMouseDriver(hid::HidBackend& backend);

}  // namespace telvik::driver::mouse
