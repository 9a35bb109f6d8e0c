/*
 * Turns keyboard operations into requests and sends them over one open HID device. Answered
 * commands go through run, which applies the request's own echo and status rule, and state answers
 * are parsed into records; Reset and the LED pieces are only written. Flash access takes another
 * route: flashLayout supplies callbacks that build and decode the stage, commit and read requests,
 * and flash binds them to the same device and framing.
 */
#include "driver/keyboard/keyboard_commands.hpp"

#include "driver/flash_checks.hpp"

namespace telvik::driver::keyboard {


const session::FlashLayout& flashLayout() {
    static const session::FlashLayout layout = [] {
        session::FlashLayout l;
        l.chunkSize = kFIFOSize;
        l.pieceSize = kFIFOWriteMax;
        l.bankSize = kFIFOSize;  // unused: the keyboard erases nothing
        l.eraseBanks = false;
        l.readPieceSize = kFlashReadMax;
        l.addressLimit = 0x10000;  // what 16-bit addresses reach
        l.checksum = halfChunkChecksum;
        // Addresses fit 16 bits (addressLimit keeps them there); chunks and pieces fit 8.
        l.requests.stage = [](std::size_t offset, std::span<const std::uint8_t> piece) {
            return requestWriteFIFO(static_cast<std::uint8_t>(offset), piece);
        };
        l.requests.commit = [](std::uint32_t address, std::size_t length, std::uint16_t checksum) {
            // requestWriteFlash cannot refuse its arguments, so its plain Command is wrapped to
            // match the optional that the other two builders return.
            return std::optional(requestWriteFlash(static_cast<std::uint16_t>(address),
                                                                  static_cast<std::uint8_t>(length), checksum));
        };
        l.requests.read = [](std::uint32_t address, std::size_t length) {
            return requestReadFlash(static_cast<std::uint16_t>(address), length);
        };
        l.requests.readData = [](std::span<const std::uint8_t> answer) {
            // The callback is not told how many bytes were requested, so it yields 27 every time,
            // with 0 for those that did not arrive.
            return decodeFlashRead(answer, kFlashReadMax);
        };
        return l;
    }();
    return layout;
}

std::optional<std::vector<std::uint8_t>> KeyboardCommands::run(const Command& c) {
    return session::exchange(dev_, kFraming, c);
}

std::optional<DeviceInfo> KeyboardCommands::GetDeviceInfo() {
    auto answer = run(requestGetDeviceInfo());
    if (!answer) return std::nullopt;
    return parseDeviceInfo(*answer);
}

std::optional<DeviceInfo> KeyboardCommands::SetLEDEffect(const LEDEffect& e) {
    auto answer = run(requestSetLEDEffect(e));
    if (!answer) return std::nullopt;
    return parseDeviceInfo(*answer);
}

bool KeyboardCommands::Boot() { return run(requestBoot()).has_value(); }

bool KeyboardCommands::Reset() { return session::sendWithoutAnswer(dev_, requestReset().request); }

bool KeyboardCommands::UpdateLE(std::span<const std::uint8_t> frame) {
    // The pieces are all built before the first write. When a later one fails, the earlier ones
    // have already gone out; an empty frame sends nothing and returns true.
    for (const std::optional<Command>& piece : requestsUpdateLE(frame)) {
        if (!piece || !session::sendWithoutAnswer(dev_, piece->request)) return false;
    }
    return true;
}

session::FlashWriter KeyboardCommands::flash() {
    return session::FlashWriter(flashLayout(), session::exchangeOn(dev_, kFraming));
}

}  // namespace telvik::driver::keyboard
