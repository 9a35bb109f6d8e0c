// The dongle's own commands bound to its open interface: each runs one request of the
// protocol through the shared command exchange (3 attempts, 100 ms) and decodes the answer.
// The session that makes the object holds the dongle's session lock for as long as the object
// is used. The paired mouse's relays are the mouse's own commands on the relay wire
// (dongle_mouse_link.hpp), whose flash is relayFlashLayout().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/dongle/dongle_protocol.hpp"
#include "driver/hid/hid.hpp"
#include "driver/records.hpp"
#include "driver/session/exchange.hpp"
#include "driver/session/flash_writer.hpp"

namespace telvik::driver::dongle {

// The paired mouse's flash through the relay: the wired mouse's layout (256-byte chunks and
// banks, each bank erased first, 27-byte reads, the same checksum) with 12-byte FIFO pieces,
// which is all a 16-byte request holds: 22 pieces per bank.
const session::FlashLayout& relayFlashLayout();

class DongleCommands {
public:
    explicit DongleCommands(hid::HidDevice& dev) : dev_(dev) {}

    // The dongle's own commands.
    std::optional<DeviceInfo> GetModelInfo();
    std::optional<DeviceInfo> GetDeviceInfo();
    std::optional<RFDeviceInfo> GetMouseID();
    std::optional<RFDeviceInfo> GetKBID();
    bool Boot();


private:
    std::optional<std::vector<std::uint8_t>> run(const Command& c);

    hid::HidDevice& dev_;
};

}  // namespace telvik::driver::dongle
