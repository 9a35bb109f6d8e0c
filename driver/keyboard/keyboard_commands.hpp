// The keyboard's commands bound to one open device: each runs one request of the protocol
// through the shared command exchange (3 attempts, 100 ms answer wait, the echo and status
// rules of the request) or, for the commands the keyboard never answers, writes it without
// reading. The session that makes the object holds its lock for as long as the object is used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/keyboard/keyboard_protocol.hpp"
#include "driver/records.hpp"
#include "driver/session/flash_writer.hpp"

namespace telvik::driver::keyboard {

// The keyboard's flash: 128-byte chunks in 28-byte FIFO pieces, nothing erased, 27-byte
// reads, the half-chunk checksum on each commit; the requests are the protocol's builders.
const session::FlashLayout& flashLayout();

class KeyboardCommands {
public:
    explicit KeyboardCommands(hid::HidDevice& dev) : dev_(dev) {}

    std::optional<DeviceInfo> GetDeviceInfo();
    // The state the keyboard reports after the change (the session judges whether it took).
    std::optional<DeviceInfo> SetLEDEffect(const LEDEffect& e);
    bool Boot();
    // No answer: true as soon as one of at most 3 writes is accepted.
    bool Reset();
    // The pieces of one LED frame, written without answers; stops at the first piece that
    // fails (a short last piece is never sent).
    bool UpdateLE(std::span<const std::uint8_t> frame);

    // The shared flash writer on this device: FIFO, commit and read requests of the
    // keyboard's layout, sent through the same exchange.
    session::FlashWriter flash();

private:
    std::optional<std::vector<std::uint8_t>> run(const Command& c);

    hid::HidDevice& dev_;
};

}  // namespace telvik::driver::keyboard
