// The wired mouse's command reports as pure functions: each request builder returns the
// 32-byte request with the number K of answer bytes that must echo it and the answer byte (if
// any) that must read 1; the decoders turn answers into records. No I/O happens here; the
// driver runs these through the command exchange.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/records.hpp"
#include "driver/session/exchange.hpp"

namespace telvik::driver::mouse {

inline constexpr std::size_t kInputLength = 32;
inline constexpr std::size_t kOutputLength = 32;
inline constexpr std::uint8_t kReportID = 0x0E;
inline constexpr std::size_t kLayerSize = 1024;    // bytes per key-map layer in flash
inline constexpr std::size_t kLayerCount = 4;
inline constexpr std::size_t kFIFOSize = 256;      // bytes staged per flash commit
inline constexpr std::size_t kBankSize = 256;      // bytes per erasable flash bank
inline constexpr std::size_t kFIFOWriteMax = 28;   // data bytes per FIFO write
inline constexpr std::size_t kFlashReadMax = 27;   // data bytes per flash read

// Flash areas.
inline constexpr std::uint16_t kKeyMapAddress = 0x0000;
inline constexpr std::size_t kKeyMapSize = kLayerSize * kLayerCount;  // 4096
inline constexpr std::uint16_t kConfigAddress = 0x1000;
inline constexpr std::size_t kConfigSize = 256;
inline constexpr std::size_t kFlashSize = kKeyMapSize + kConfigSize;  // banks 0-16

// Command codes (byte 1).
inline constexpr std::uint8_t kCmdWriteFlash = 0x10;
inline constexpr std::uint8_t kCmdWriteFIFO = 0x11;
inline constexpr std::uint8_t kCmdReadFlash = 0x12;
inline constexpr std::uint8_t kCmdEraseFlash = 0x13;
inline constexpr std::uint8_t kCmdBoot = 0x1E;
inline constexpr std::uint8_t kCmdReset = 0x1F;
inline constexpr std::uint8_t kCmdStatus = 0x20;     // status report: answers and unsolicited
inline constexpr std::uint8_t kCmdModelInfo = 0x21;
inline constexpr std::uint8_t kCmdDPIInfo = 0x22;

// Control byte (byte 2) of the 0x20 commands.
inline constexpr std::uint8_t kControlRead = 0x00;
inline constexpr std::uint8_t kControlSelectMode = 0x20;  // OR the mode 0-3
inline constexpr std::uint8_t kControlAdvance = 0x40;
inline constexpr std::uint8_t kControlTakeFlash = 0x80;   // take the new flash contents into use
// Byte 3 of the 0x20 commands: which half of the per-mode bytes 4-7 a request carries.
inline constexpr std::uint8_t kMaskDPILevels = 0x0F;
inline constexpr std::uint8_t kMaskReportRates = 0xF0;
// Marker bits of the lighting bytes: a field is written only when its marker is set.
inline constexpr std::uint8_t kLEDModeMarker = 0xC0;     // byte 8
inline constexpr std::uint8_t kLEDLevelMarker = 0x88;    // byte 10
inline constexpr std::uint8_t kLEDColorMarker = 0x08;    // byte 11
// Control byte of CMD_GetDPIInfo.
inline constexpr std::uint8_t kDPIRead = 0x00;
inline constexpr std::uint8_t kDPIWrite = 0x80;
inline constexpr std::size_t kDPIStages = 8;
inline constexpr std::uint8_t kDPIUnused = 0xFF;  // code of a stage that is not in use


using Report = std::array<std::uint8_t, kOutputLength>;

// Requests are the session's commands: bytes, echo length K, status byte, answer wait.
using session::Command;

Command requestGetModelInfo();
Command requestGetDeviceInfo(std::uint8_t control, std::uint8_t parameter);
Command requestSetDPILevels(std::span<const std::uint64_t> levels);
Command requestSetReportRate(std::span<const std::uint64_t> usb, std::span<const std::uint64_t> wireless);
Command requestSetAdvanceSetting(const AdvanceSetting& s);
Command requestSetLEDEffect(const LEDEffect& e);
// codes: exactly 8 to write the table; any other count sends none.
Command requestGetDPIInfo(std::uint8_t control, std::span<const std::uint8_t> codes = {});
// Nothing when more than 28 bytes are given.
std::optional<Command> requestWriteFIFO(std::uint8_t offset, std::span<const std::uint8_t> data);
// length 256 is sent as 0.
Command requestWriteFlash(std::uint16_t address, std::size_t length, std::uint16_t checksum);
// Nothing when more than 27 bytes are asked for.
std::optional<Command> requestReadFlash(std::uint16_t address, std::size_t length);
Command requestEraseFlash(std::uint8_t bank);
Command requestBoot();
// Reset has no answer: only the request matters.
Report requestReset();

// Decoders. Each reads only what the buffer holds; missing bytes count as 0.
DeviceInfo parseDeviceInfo(std::span<const std::uint8_t> report);
DeviceInfo decodeModelInfo(std::span<const std::uint8_t> answer);
DPIInfo decodeDPIInfo(std::span<const std::uint8_t> answer);
// The 27 data bytes of a flash read answer.
std::vector<std::uint8_t> decodeFlashRead(std::span<const std::uint8_t> answer);

// A status report the reader should hand on: exactly the input length, report ID, type 0x20.
bool isStatusReport(std::span<const std::uint8_t> report);

}  // namespace telvik::driver::mouse
