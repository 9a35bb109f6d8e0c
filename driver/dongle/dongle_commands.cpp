#include "driver/dongle/dongle_commands.hpp"

#include "driver/flash_checks.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::dongle {

const session::FlashLayout& relayFlashLayout() {
    static const session::FlashLayout layout = [] {
        session::FlashLayout l;
        l.chunkSize = mouse::kFIFOSize;
        l.pieceSize = kRelayFIFOMax;
        l.bankSize = mouse::kBankSize;
        l.eraseBanks = true;
        l.readPieceSize = kRelayReadMax;
        l.addressLimit = 0x10000;  // what 16-bit addresses reach
        l.checksum = chunkChecksum;
        // Addresses fit 16 bits and banks 8 (addressLimit keeps them there).
        l.requests.erase = [](std::uint32_t bank) {
            return std::optional(requestEraseMouseFlash(static_cast<std::uint8_t>(bank)));
        };
        l.requests.stage = [](std::size_t offset, std::span<const std::uint8_t> piece) {
            return requestWriteMouseFIFO(static_cast<std::uint8_t>(offset), piece);
        };
        l.requests.commit = [](std::uint32_t address, std::size_t length, std::uint16_t checksum) {
            return std::optional(
                requestWriteMouseFlash(static_cast<std::uint16_t>(address), length, checksum));
        };
        l.requests.read = [](std::uint32_t address, std::size_t length) {
            return requestReadMouseFlash(static_cast<std::uint16_t>(address), length);
        };
        l.requests.readData = [](std::span<const std::uint8_t> answer) { return decodeFlashRead(answer); };
        return l;
    }();
    return layout;
}

std::optional<std::vector<std::uint8_t>> DongleCommands::run(const Command& c) {
    return session::exchange(dev_, kFraming, c);
}

std::optional<DeviceInfo> DongleCommands::GetModelInfo() {
    auto answer = run(requestGetModelInfo());
    if (!answer) return std::nullopt;
    return decodeModelInfo(*answer);
}

std::optional<DeviceInfo> DongleCommands::GetDeviceInfo() {
    auto answer = run(requestGetDeviceInfo());
    if (!answer) return std::nullopt;
    return parseDeviceInfo(*answer);
}

std::optional<RFDeviceInfo> DongleCommands::GetMouseID() {
    auto answer = run(requestGetMouseID());
    if (!answer) return std::nullopt;
    return decodePeerInfo(*answer);
}

std::optional<RFDeviceInfo> DongleCommands::GetKBID() {
    auto answer = run(requestGetKBID());
    if (!answer) return std::nullopt;
    return decodePeerInfo(*answer);
}

// Any answer counts as success; its content is not examined.
bool DongleCommands::Boot() { return run(requestBoot()).has_value(); }

}  // namespace telvik::driver::dongle
