// The mouse's commands bound to one open handle and the wire they take to the mouse: each
// runs one request of the protocol through the shared command exchange (3 attempts, the echo
// and status rules and the answer wait of the request) and decodes the answer. The wire is
// the mouse's own interface, or a receiver's relay (dongle_mouse_link.hpp), which carries
// each request in its own report. The session that owns the handle holds its lock for as long
// as the object is used.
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

// How the mouse's requests travel.
struct MouseWire {
    session::Framing framing;
    // The mouse's request as it goes out on this wire (null: unchanged).
    Command (*carry)(const Command& request) = nullptr;
    // The mouse's flash over this wire.
    const session::FlashLayout* flash = nullptr;
    // State answers carry the mouse's radio identity (bytes 28-31); through a receiver they
    // do not (the receiver's identity answer tells it).
    bool radioIdentity = true;
};
// The mouse's own interface.
const MouseWire& ownInterface();

class MouseCommands {
public:
    explicit MouseCommands(hid::HidDevice& dev, const MouseWire& wire = ownInterface()) : dev_(dev), wire_(wire) {}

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
    // wire's layout, sent through the same exchange.
    session::FlashWriter flash();

private:
    Command carried(const Command& c) const { return wire_.carry ? wire_.carry(c) : c; }
    std::optional<std::vector<std::uint8_t>> run(const Command& c);
    std::optional<DeviceInfo> runStatus(const Command& c);

    hid::HidDevice& dev_;
    const MouseWire& wire_;
};

}  // namespace telvik::driver::mouse
