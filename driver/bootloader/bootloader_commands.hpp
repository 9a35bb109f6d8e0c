// The boot loader's commands bound to one open interface: each runs one request of the
// protocol (bootloader_protocol.hpp) through the shared command exchange with its echo
// length K and status rule, and decodes the answer. The session that makes the object holds
// its lock for as long as the object is used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/bootloader/bootloader_protocol.hpp"
#include "driver/hid/hid.hpp"
#include "driver/records.hpp"
#include "driver/session/flash_writer.hpp"

namespace telvik::driver::bootloader {

// The boot loader's flash for the shared writer: chunks of fifoSize bytes staged in 28-byte
// FIFO pieces and committed with their checksum, no erase (the boot loader erases on its
// own), 28-byte reads.
session::FlashLayout flashLayout(std::size_t fifoSize);

class BootCommands {
public:
    explicit BootCommands(hid::HidDevice& dev) : dev_(dev) {}

    // The boot loader's own identity (FWID, FWVersion); nothing when it does not answer.
    std::optional<DeviceInfo> CMD_GetDeviceInfo();
    // The first `length` (at most 28) bytes at `address`; nothing on failure.
    std::optional<std::vector<std::uint8_t>> CMD_ReadFlash(std::uint16_t address, std::size_t length);
    bool CMD_BeginUpgrade();
    bool CMD_EndUpgrade(std::uint16_t appSize, std::uint16_t flashSize, std::uint16_t appChecksum,
                        std::uint16_t flashChecksum);
    // The boot loader starts the application (and leaves the bus).
    bool CMD_App();

    // The shared flash writer over these commands, for chunks of fifoSize bytes.
    session::FlashWriter flash(std::size_t fifoSize);

private:
    std::optional<std::vector<std::uint8_t>> run(const Command& c);

    hid::HidDevice& dev_;
};

}  // namespace telvik::driver::bootloader
