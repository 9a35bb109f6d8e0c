#include "driver/bootloader/bootloader_commands.hpp"

#include "driver/flash_checks.hpp"

namespace telvik::driver::bootloader {

session::FlashLayout flashLayout(std::size_t fifoSize) {
    session::FlashLayout l;
    l.chunkSize = fifoSize;
    l.pieceSize = kFIFOWriteMax;
    l.bankSize = fifoSize;
    l.eraseBanks = false;
    l.readPieceSize = kFlashReadMax;
    l.addressLimit = 0x10000;  // what 16-bit addresses reach
    l.checksum = chunkChecksum;
    l.requests.erase = [](std::uint32_t) { return std::optional<session::Command>{}; };
    // Offsets within a chunk fit the offset byte while chunks stay within 256 bytes.
    l.requests.stage = [](std::size_t offset, std::span<const std::uint8_t> piece) -> std::optional<session::Command> {
        if (offset > 0xFF) return std::nullopt;
        return requestWriteFIFO(static_cast<std::uint8_t>(offset), piece);
    };
    l.requests.commit = [](std::uint32_t address, std::size_t length, std::uint16_t checksum) {
        return std::optional(requestWriteFlash(static_cast<std::uint16_t>(address), length, checksum));
    };
    l.requests.read = [](std::uint32_t address, std::size_t length) {
        return requestReadFlash(static_cast<std::uint16_t>(address), length);
    };
    l.requests.readData = [](std::span<const std::uint8_t> answer) { return decodeFlashRead(answer, kFlashReadMax); };
    return l;
}

std::optional<std::vector<std::uint8_t>> BootCommands::run(const Command& c) {
    return session::exchange(dev_, kFraming, c);
}

std::optional<DeviceInfo> BootCommands::CMD_GetDeviceInfo() {
    auto answer = run(requestGetDeviceInfo());
    if (!answer) return std::nullopt;
    return decodeBootIdentity(*answer);
}

std::optional<std::vector<std::uint8_t>> BootCommands::CMD_ReadFlash(std::uint16_t address, std::size_t length) {
    auto c = requestReadFlash(address, length);
    if (!c) return std::nullopt;
    auto answer = run(*c);
    if (!answer) return std::nullopt;
    // Passing length again cuts off the rest of the fixed-size answer: a 6-byte read returns 6
    // bytes, not 28.
    return decodeFlashRead(*answer, length);
}

bool BootCommands::CMD_BeginUpgrade() { return run(requestBeginUpgrade()).has_value(); }

bool BootCommands::CMD_EndUpgrade(std::uint16_t appSize, std::uint16_t flashSize, std::uint16_t appChecksum,
                                  std::uint16_t flashChecksum) {
    return run(requestEndUpgrade(appSize, flashSize, appChecksum, flashChecksum)).has_value();
}

bool BootCommands::CMD_App() { return run(requestApp()).has_value(); }

session::FlashWriter BootCommands::flash(std::size_t fifoSize) {
    return session::FlashWriter(flashLayout(fifoSize), session::exchangeOn(dev_, kFraming));
}

}  // namespace telvik::driver::bootloader
