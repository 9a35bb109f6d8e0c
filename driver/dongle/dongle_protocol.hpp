// The dongle's command reports as pure functions. The dongle answers two kinds of commands:
// its own (identity, link state of the paired mouse and keyboard, their identities, the
// switch to its boot loader) and relays, through which the host reaches the paired mouse over
// the radio link. A relay is the wired mouse's command with its code raised by 0x40, cut to
// the dongle's 16-byte request report, and waits longer for its answer (the radio round trip).
//
// Each builder returns the request with its answer rule (echo length K, status byte, wait),
// so the commands object only runs them through the command exchange. No I/O happens here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/records.hpp"
#include "driver/session/exchange.hpp"

namespace telvik::driver::dongle {

inline constexpr std::size_t kInputLength = 32;   // answers and the dongle's own reports
inline constexpr std::size_t kOutputLength = 16;  // requests
inline constexpr std::uint8_t kReportID = 0x0E;
inline constexpr session::Framing kFraming{kInputLength, kOutputLength, kReportID, false};

inline constexpr int kRelayWaitMs = 300;  // the answer crosses the radio link twice

// The dongle's own commands (byte 1).
inline constexpr std::uint8_t kCmdBoot = 0x1E;
inline constexpr std::uint8_t kCmdLinkState = 0x20;  // answers and unsolicited link reports
inline constexpr std::uint8_t kCmdModelInfo = 0x21;
inline constexpr std::uint8_t kCmdMouseID = 0x2D;
inline constexpr std::uint8_t kCmdKBID = 0x2E;

// Relay codes: the mouse's code plus this offset.
inline constexpr std::uint8_t kRelayOffset = 0x40;
inline constexpr std::uint8_t kCmdRelayWriteFlash = 0x50;
inline constexpr std::uint8_t kCmdRelayWriteFIFO = 0x51;
inline constexpr std::uint8_t kCmdRelayReadFlash = 0x52;
inline constexpr std::uint8_t kCmdRelayEraseFlash = 0x53;
inline constexpr std::uint8_t kCmdRelayReset = 0x5F;
inline constexpr std::uint8_t kCmdRelayStatus = 0x60;  // answers and unsolicited mouse state reports
inline constexpr std::uint8_t kCmdRelayModelInfo = 0x61;
inline constexpr std::uint8_t kCmdRelayDPIInfo = 0x62;

// What one relayed request carries of the mouse's flash traffic.
inline constexpr std::size_t kRelayFIFOMax = 12;   // 16-byte request: 4 header bytes + 12 data
inline constexpr std::size_t kRelayReadMax = 27;   // answer bytes 5..31



// Requests are the session's commands: bytes, echo length K, status byte, answer wait.
using session::Command;

using session::statusCheck;

// The dongle's own commands.
Command requestGetModelInfo();
Command requestGetDeviceInfo();
Command requestGetMouseID();
Command requestGetKBID();
Command requestBoot();

// The wired mouse's request in the dongle's shorter report under the raised code, with the
// mouse's echo and status rule and the relay's longer wait. Its parameters must not reach
// past byte 15 (FIFO pieces are limited before).
Command relayMouseCommand(const Command& mouseCommand);

// The relays of the mouse's flash traffic (relayFlashLayout()).
// Nothing when more than 12 bytes are given.
std::optional<Command> requestWriteMouseFIFO(std::uint8_t offset, std::span<const std::uint8_t> data);
// length 256 is sent as 0.
Command requestWriteMouseFlash(std::uint16_t address, std::size_t length, std::uint16_t checksum);
// Nothing when more than 27 bytes are asked for.
std::optional<Command> requestReadMouseFlash(std::uint16_t address, std::size_t length);
Command requestEraseMouseFlash(std::uint8_t bank);

// Decoders. Each reads only what the buffer holds; missing bytes count as 0.
// Link state (code 0x20): only the online, charging and battery fields of Mouse and KB.
DeviceInfo parseDeviceInfo(std::span<const std::uint8_t> report);
// Model answer (0x21 and 0x61): FWID and FWVersion only.
DeviceInfo decodeModelInfo(std::span<const std::uint8_t> answer);
// Peer identity (0x2D and 0x2E): DeviceID, FWID (two little-endian halves, high first) and
// FWVersion (big-endian).
RFDeviceInfo decodePeerInfo(std::span<const std::uint8_t> answer);
// Mouse state (0x60): the wired mouse's state layout; the radio identity stays zero.
DeviceInfo parseMouseDeviceInfo(std::span<const std::uint8_t> report);
// DPI answer (0x62).
DPIInfo decodeDPIInfo(std::span<const std::uint8_t> answer);
// The 27 data bytes of a relayed flash read answer.
std::vector<std::uint8_t> decodeFlashRead(std::span<const std::uint8_t> answer);

// Reports the dongle's reader hands on: exactly the input length and the report ID.
enum class ReportKind { Other, LinkState, MouseState };
ReportKind classifyReport(std::span<const std::uint8_t> report);

}  // namespace telvik::driver::dongle
