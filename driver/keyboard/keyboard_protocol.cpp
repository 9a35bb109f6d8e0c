/*
 * Builds the keyboard's 32-byte requests and interprets what comes back. Every builder starts from
 * make, which sets the report ID, the code and the answer rule, then fills in its own fields.
 * acceptsAnswer applies that rule to an answer; the decoders check at most the length, so they
 * rely on the caller to pass the right kind of report.
 */
#include "driver/keyboard/keyboard_protocol.hpp"

#include <algorithm>

#include "driver/guards.hpp"
#include "driver/protocol_bytes.hpp"

namespace telvik::driver::keyboard {
namespace {

using bytes::at;

// The default K of 2 demands an echo of report ID and code, and a negative statusByte means no
// status is checked. Bytes a builder leaves alone go out as 0.
Command make(std::uint8_t code, std::size_t K = 2, int statusByte = -1) {
    Command c;
    c.request.assign(kOutputLength, 0);
    c.request[0] = kReportID;
    c.request[1] = code;
    c.K = K;
    c.statusByte = statusByte;
    return c;
}

}  // namespace

bool acceptsAnswer(const Command& c, std::span<const std::uint8_t> a) {
    // The length test keeps std::equal from reading past a short answer.
    if (!c.answered() || a.size() < c.K) return false;
    if (!std::equal(c.request.begin(), c.request.begin() + static_cast<std::ptrdiff_t>(c.K), a.begin())) return false;
    return c.statusByte < 0 || at(a, static_cast<std::size_t>(c.statusByte)) == 1;
}

Command requestGetDeviceInfo() { return make(kCmdState); }

Command requestSetLEDEffect(const LEDEffect& e) {
    // Gain and Smooth have no place in the keyboard's report.
    Command c = make(kCmdState);
    // The marker bits lie outside the masked fields, so no value can disturb them. BLMode 3 with
    // BLDirection 1 gives 0xE3; below, Brightness 5 with Speed 2 gives 0xAD.
    c.request[8] = static_cast<std::uint8_t>((e.BLMode & 0x1F) | ((e.BLDirection & 1) << 5) | kLEDModeMarker);
    c.request[10] = static_cast<std::uint8_t>((e.Brightness & 7) | ((e.Speed & 7) << 4) | kLEDLevelMarker);
    c.request[11] = static_cast<std::uint8_t>((e.Color & 7) | kLEDColorMarker);
    return c;
}

std::optional<Command> requestWriteFIFO(std::uint8_t offset, std::span<const std::uint8_t> data) {
    if (data.size() > kFIFOWriteMax) return std::nullopt;
    // The echo must cover offset, count and all data, so a piece that comes back altered is
    // refused. With 28 data bytes that is the full 32-byte report.
    Command c = make(kCmdWriteFIFO, 4 + data.size());
    c.request[2] = offset;
    c.request[3] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), c.request.begin() + 4);
    return c;
}

Command requestWriteFlash(std::uint16_t address, std::uint8_t length, std::uint16_t checksum) {
    // The echo stops before byte 5 because that byte changes meaning: it carries kWriteEnable in
    // the request and the status, which must be 1, in the answer.
    Command c = make(kCmdWriteFlash, 5, 5);
    bytes::putLE16(c.request, 2, address);
    c.request[4] = length;
    c.request[5] = guards::kWriteEnable;
    bytes::putLE16(c.request, 6, checksum);
    return c;
}

std::optional<Command> requestReadFlash(std::uint16_t address, std::size_t length) {
    if (length > kFlashReadMax) return std::nullopt;
    // Address and length are part of the echo, so an answer to a read of another address is not
    // accepted.
    Command c = make(kCmdReadFlash, 5);
    bytes::putLE16(c.request, 2, address);
    c.request[4] = static_cast<std::uint8_t>(length);
    return c;
}

Command requestBoot() {
    // Byte 2 holds the start of the pattern in the request and the status in the answer, so only
    // the first two bytes can be compared.
    Command c = make(kCmdBoot, 2, 2);
    std::copy(guards::kBootEntryPattern.begin(), guards::kBootEntryPattern.end(), c.request.begin() + 2);
    return c;
}

Command requestReset() {
    Command c = make(kCmdReset, 0);
    c.request[2] = guards::kUnlockPattern[0];
    c.request[3] = guards::kUnlockPattern[1];
    return c;
}

std::optional<Command> requestUpdateLE(std::uint8_t piece, std::span<const std::uint8_t> data) {
    if (data.size() != kLEDPieceSize) return std::nullopt;
    // The piece number goes into the low three bits of the code, 0x30 to 0x37, and the 30 data
    // bytes fill the rest of the report.
    Command c = make(static_cast<std::uint8_t>(kCmdUpdateLE | (piece & 7)), 0);
    std::copy(data.begin(), data.end(), c.request.begin() + 2);
    return c;
}

std::vector<std::optional<Command>> requestsUpdateLE(std::span<const std::uint8_t> frame) {
    std::vector<std::optional<Command>> out;
    for (std::size_t off = 0, k = 0; off < frame.size(); off += kLEDPieceSize, ++k) {
        const std::size_t n = std::min(kLEDPieceSize, frame.size() - off);
        out.push_back(requestUpdateLE(static_cast<std::uint8_t>(k), frame.subspan(off, n)));
        // The empty entry stays in the list as the sign of failure: a 70-byte frame gives two
        // requests and one empty entry.
        if (!out.back()) break;
    }
    return out;
}

std::optional<DeviceInfo> parseDeviceInfo(std::span<const std::uint8_t> r) {
    // The highest byte read below is r[19].
    if (r.size() < 20) return std::nullopt;
    DeviceInfo info;
    info.LEDEffect.BLMode = r[8] & 0x1F;
    info.LEDEffect.BLDirection = (r[8] >> 5) & 1;
    info.LEDEffect.Brightness = r[10] & 7;
    info.LEDEffect.Speed = (r[10] >> 4) & 7;
    info.LEDEffect.Color = r[11] & 7;
    // Unlike the mouse's model answer, the keyboard sends its identity low byte first and
    // its version high byte first.
    info.FWID = static_cast<std::uint32_t>(r[14]) | (static_cast<std::uint32_t>(r[15]) << 8) |
                (static_cast<std::uint32_t>(r[16]) << 16) | (static_cast<std::uint32_t>(r[17]) << 24);
    // Version bytes 0x01 0x05 give 0x0105, while identity bytes 0x78 0x56 0x34 0x12 give
    // 0x12345678.
    info.FWVersion = static_cast<std::uint16_t>((r[18] << 8) | r[19]);
    return info;
}

std::vector<std::uint8_t> decodeFlashRead(std::span<const std::uint8_t> a, std::size_t length) {
    std::vector<std::uint8_t> data(std::min(length, kFlashReadMax));
    // Data starts after the five echoed bytes.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = at(a, 5 + i);
    return data;
}

bool isStateReport(std::span<const std::uint8_t> r) {
    return r.size() == kInputLength && r[0] == kReportID && r[1] == kCmdState;
}

}  // namespace telvik::driver::keyboard
