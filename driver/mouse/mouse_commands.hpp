// The mouse's commands bound to one open device: each runs one request of the protocol
// through the shared command exchange (3 attempts, 100 ms answer wait, the echo and status
// rules of the request) and decodes the answer. The session that makes the object holds its
// lock for as long as the object is used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/mouse/mouse_protocol.hpp"
#include "driver/records.hpp"
#include "driver/session/exchange.hpp"
#include "driver/session/flash_writer.hpp"

namespace telvik::driver::mouse {

inline constexpr session::Framing kFraming{kInputLength, kOutputLength, kReportID, false};

// The mouse's flash on its own interface: 256-byte chunks in 28-byte FIFO pieces, each bank
// erased first, 27-byte reads, the chunk checksum of flash_checks.hpp on each commit; the
// requests are the protocol's builders.
const session::FlashLayout& flashLayout();

class MouseCommands {
public:
    explicit MouseCommands(hid::HidDevice& dev) : dev_(dev) {}

    std::optional<DeviceInfo> GetModelInfo();
    std::optional<DeviceInfo> GetDeviceInfo(std::uint8_t control, std::uint8_t parameter);
    std::optional<DeviceInfo> SetDPILevels(std::span<const std::uint64_t> levels);
    std::optional<DeviceInfo> SetReportRate(std::span<const std::uint64_t> usb, std::span<const std::uint64_t> wireless);
    std::optional<DeviceInfo> SetAdvanceSetting(const AdvanceSetting& s);
    std::optional<DeviceInfo> SetLEDEffect(const LEDEffect& e);
    std::optional<DPIInfo> GetDPIInfo(std::uint8_t control, std::span<const std::uint8_t> codes = {});
    bool Boot();
    // No answer: true as soon as one of at most 3 writes is accepted.
    bool Reset();

    // The shared flash writer on this device: erase, FIFO, commit and read requests of the
    // mouse's layout, sent through the same exchange.
    session::FlashWriter flash();

private:
    std::optional<std::vector<std::uint8_t>> run(const Command& c);
    std::optional<DeviceInfo> runStatus(const Command& c);

    hid::HidDevice& dev_;
};

}  // namespace telvik::driver::mouse
