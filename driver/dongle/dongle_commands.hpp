// The dongle's commands bound to its open interface: each runs one request of the protocol
// through the shared command exchange (3 attempts; 100 ms for the dongle's own commands,
// 300 ms for relays to the paired mouse) and decodes the answer. The session that makes the
// object holds the dongle's session lock for as long as the object is used: the relays of
// the mouse behind the dongle run over the same object and the same lock.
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

    // Relays to the paired mouse.
    std::optional<DeviceInfo> GetMouseDeviceInfo(std::uint8_t control, std::uint8_t parameter);
    // Nothing (and no traffic) unless there is one entry per mode.
    std::optional<DeviceInfo> SetMouseDPILevels(std::span<const std::uint64_t> levels);
    std::optional<DeviceInfo> SetMouseReportRate(std::span<const std::uint64_t> usb,
                                                 std::span<const std::uint64_t> wireless);
    std::optional<DeviceInfo> SetMouseAdvanceSetting(const AdvanceSetting& s);
    std::optional<DeviceInfo> SetMouseLEDEffect(const LEDEffect& e);
    std::optional<DeviceInfo> GetMouseModelInfo();
    // codes: none to read the stages, exactly eight to write them (nothing sent otherwise).
    std::optional<DPIInfo> GetMouseDPIInfo(std::uint8_t control, std::span<const std::uint8_t> codes = {});
    // No answer: true as soon as one of at most 3 writes is accepted.
    bool MouseReset();

    // The shared flash writer over the relay: the mouse's flash, 12 bytes per FIFO piece.
    session::FlashWriter mouseFlash();

private:
    std::optional<std::vector<std::uint8_t>> run(const Command& c);
    std::optional<DeviceInfo> runMouseState(const std::optional<Command>& c);

    hid::HidDevice& dev_;
};

}  // namespace telvik::driver::dongle
