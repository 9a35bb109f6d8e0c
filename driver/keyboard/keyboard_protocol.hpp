// The wired keyboard's command reports as pure functions. Each request builder returns the
// 32-byte request with its answer rule: how many leading answer bytes must echo it (K; 0 for
// the commands the keyboard never answers), how long to wait, and the answer byte (if any)
// that must read 1. The decoders turn answers and the keyboard's own state reports into
// records. No I/O happens here: the keyboard's commands object runs these through the
// command exchange.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/records.hpp"
#include "driver/session/exchange.hpp"

namespace telvik::driver::keyboard {

inline constexpr std::size_t kInputLength = 32;
inline constexpr std::size_t kOutputLength = 32;
inline constexpr std::uint8_t kReportID = 0x0F;
inline constexpr session::Framing kFraming{kInputLength, kOutputLength, kReportID, false};

inline constexpr std::size_t kLayerSize = 1024;    // bytes per key-map layer in flash
inline constexpr std::size_t kLayerCount = 4;
inline constexpr std::size_t kFIFOSize = 128;      // bytes staged per flash commit
inline constexpr std::size_t kFIFOWriteMax = 28;   // data bytes per FIFO write
inline constexpr std::size_t kFlashReadMax = 27;   // data bytes per flash read
inline constexpr std::size_t kLEDPieceSize = 30;   // data bytes per LED frame piece

// Flash areas.
inline constexpr std::uint16_t kKeyMapAddress = 0x0000;
inline constexpr std::size_t kKeyMapSize = kLayerSize * kLayerCount;  // 4096
inline constexpr std::uint16_t kCustomLEAddress = 0x1000;
inline constexpr std::size_t kCustomLESize = 256;

// Command codes (byte 1).
inline constexpr std::uint8_t kCmdWriteFlash = 0x10;
inline constexpr std::uint8_t kCmdWriteFIFO = 0x11;
inline constexpr std::uint8_t kCmdReadFlash = 0x12;
inline constexpr std::uint8_t kCmdBoot = 0x1E;
inline constexpr std::uint8_t kCmdReset = 0x1F;
inline constexpr std::uint8_t kCmdState = 0x20;     // state report: answers and unsolicited
inline constexpr std::uint8_t kCmdUpdateLE = 0x30;  // OR the piece number 0-7

// Marker bits of the lighting bytes of a 0x20 request: with them the request writes the
// fields, without them it only reads.
inline constexpr std::uint8_t kLEDModeMarker = 0xC0;   // byte 8
inline constexpr std::uint8_t kLEDLevelMarker = 0x88;  // byte 10
inline constexpr std::uint8_t kLEDColorMarker = 0x08;  // byte 11


using Report = std::array<std::uint8_t, kOutputLength>;

// Requests are the session's commands: bytes, echo length K, status byte, answer wait.
using session::Command;

using session::statusCheck;
// The whole rule, echo and status, on one answer: what the exchange accepts.
bool acceptsAnswer(const Command& c, std::span<const std::uint8_t> answer);

Command requestGetDeviceInfo();
Command requestSetLEDEffect(const LEDEffect& e);
// Nothing when more than 28 bytes are given.
std::optional<Command> requestWriteFIFO(std::uint8_t offset, std::span<const std::uint8_t> data);
Command requestWriteFlash(std::uint16_t address, std::uint8_t length, std::uint16_t checksum);
// Nothing when more than 27 bytes are asked for.
std::optional<Command> requestReadFlash(std::uint16_t address, std::size_t length);
Command requestBoot();
Command requestReset();  // not answered
// Nothing unless data is exactly 30 bytes. Not answered.
std::optional<Command> requestUpdateLE(std::uint8_t piece, std::span<const std::uint8_t> data);

// The reports of one LED frame, piece k carrying bytes 30k to 30k + 29. A frame whose length
// is not a multiple of 30 ends with nothing for its short last piece: a sender stops there,
// after the whole pieces before it.
std::vector<std::optional<Command>> requestsUpdateLE(std::span<const std::uint8_t> frame);

// The identity and lighting effect of an answer to 0x20 or a state report; nothing when fewer
// than the 20 bytes it reads arrived.
std::optional<DeviceInfo> parseDeviceInfo(std::span<const std::uint8_t> report);
// The first `length` (at most 27) data bytes of a flash read answer; missing bytes read as 0.
std::vector<std::uint8_t> decodeFlashRead(std::span<const std::uint8_t> answer, std::size_t length);
// A state report the reader should hand on: exactly the input length, report ID, type 0x20.
bool isStateReport(std::span<const std::uint8_t> report);

}  // namespace telvik::driver::keyboard
