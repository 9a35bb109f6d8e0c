#include "driver/dongle/dongle_protocol.hpp"

#include <algorithm>

#include "driver/guards.hpp"
#include "driver/protocol_bytes.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::dongle {
namespace {

using bytes::at;
using bytes::le16;

Command own(std::uint8_t code, std::size_t K = 2, int statusByte = -1) {
    Command c;
    c.request.assign(kOutputLength, 0);
    c.request[0] = kReportID;
    c.request[1] = code;
    c.K = K;
    c.statusByte = statusByte;
    c.waitMs = session::kAnswerWaitMs;
    return c;
}

// Bit 7 of the power byte is the charging flag and the rest the battery level: 0xD5 means charging
// at 85. Of the link byte only bit 7 counts. Other fields of the peer are left untouched.
void setLink(RFDeviceInfo& peer, std::uint8_t power, std::uint8_t link) {
    peer.Battery = power & 0x7F;
    peer.Charge = (power & 0x80) != 0;
    peer.Online = (link & 0x80) != 0;
}

}  // namespace

// The wired mouse's request in the dongle's shorter report under the raised code. Its
// parameters never reach past byte 15 (FIFO pieces are limited before this is called), and
// its echo and status rule stay the mouse's.
Command relayMouseCommand(const Command& m) {
    Command c;
    c.request.assign(m.request.begin(), m.request.begin() + kOutputLength);
    c.request[1] = static_cast<std::uint8_t>(m.request[1] + kRelayOffset);
    c.K = m.K;
    c.statusByte = m.statusByte;
    c.waitMs = kRelayWaitMs;
    return c;
}

Command requestGetModelInfo() { return own(kCmdModelInfo); }
Command requestGetDeviceInfo() { return own(kCmdLinkState); }
Command requestGetMouseID() { return own(kCmdMouseID); }
Command requestGetKBID() { return own(kCmdKBID); }

Command requestBoot() {
    // The echo length must stay 2 here: answer byte 2 is the status and must be 1, while the
    // request holds the first pattern byte, 0x5C, in that place. A longer echo would reject every
    // successful answer.
    Command c = own(kCmdBoot, 2, 2);
    std::copy(guards::kBootEntryPattern.begin(), guards::kBootEntryPattern.end(), c.request.begin() + 2);
    return c;
}

std::optional<Command> requestWriteMouseFIFO(std::uint8_t offset, std::span<const std::uint8_t> data) {
    if (data.size() > kRelayFIFOMax) return std::nullopt;
    auto m = mouse::requestWriteFIFO(offset, data);
    if (!m) return std::nullopt;
    return relayMouseCommand(*m);
}

Command requestWriteMouseFlash(std::uint16_t address, std::size_t length, std::uint16_t checksum) {
    return relayMouseCommand(mouse::requestWriteFlash(address, length, checksum));
}

std::optional<Command> requestReadMouseFlash(std::uint16_t address, std::size_t length) {
    auto m = mouse::requestReadFlash(address, length);
    if (!m) return std::nullopt;
    return relayMouseCommand(*m);
}

Command requestEraseMouseFlash(std::uint8_t bank) { return relayMouseCommand(mouse::requestEraseFlash(bank)); }

DeviceInfo parseDeviceInfo(std::span<const std::uint8_t> r) {
    DeviceInfo info;
    // Each peer has a power byte followed by a link byte: 8 and 9 for the mouse, 10 and 11 for the
    // keyboard.
    setLink(info.Mouse, at(r, 8), at(r, 9));
    setLink(info.KB, at(r, 10), at(r, 11));
    return info;
}

DeviceInfo decodeModelInfo(std::span<const std::uint8_t> a) { return mouse::decodeModelInfo(a); }

RFDeviceInfo decodePeerInfo(std::span<const std::uint8_t> a) {
    RFDeviceInfo peer;
    // The low half comes first here: bytes 2 to 5 holding 78 56 34 12 give 0x12345678.
    peer.DeviceID = static_cast<std::uint32_t>(le16(a, 2)) | static_cast<std::uint32_t>(le16(a, 4)) << 16;
    // Here the high half comes first: bytes 8 to 11 holding 34 12 78 56 give 0x12345678. Swapping
    // the two layouts would yield plausible but wrong identifiers.
    peer.FWID = static_cast<std::uint32_t>(le16(a, 8)) << 16 | le16(a, 10);
    peer.FWVersion = bytes::be16(a, 12);
    return peer;
}

DeviceInfo parseMouseDeviceInfo(std::span<const std::uint8_t> r) {
    DeviceInfo info = mouse::parseDeviceInfo(r);
    // Through the dongle bytes 28-31 are not the mouse's radio identity: the dongle's own
    // identity answer gives that.
    info.Mouse = RFDeviceInfo{};
    return info;
}

DPIInfo decodeDPIInfo(std::span<const std::uint8_t> a) { return mouse::decodeDPIInfo(a); }

std::vector<std::uint8_t> decodeFlashRead(std::span<const std::uint8_t> a) { return mouse::decodeFlashRead(a); }

ReportKind classifyReport(std::span<const std::uint8_t> r) {
    // The size test comes first so that bytes 0 and 1 exist when they are read. Kinds are told
    // apart by code alone, so an answer to a link state request is classified like an unsolicited
    // link report.
    if (r.size() != kInputLength || r[0] != kReportID) return ReportKind::Other;
    if (r[1] == kCmdLinkState) return ReportKind::LinkState;
    if (r[1] == kCmdRelayStatus) return ReportKind::MouseState;
    return ReportKind::Other;
}

}  // namespace telvik::driver::dongle
