// The boot loader's side of a firmware upgrade as pure functions: its unnumbered requests
// (33 bytes out, 32-byte answers whose byte n echoes request byte n + 1) with the number K
// of echoed bytes and the status rule of each, the upgrade parameters that follow from the
// boot loader's identity, how the application identity is recognised in flash, the chunk
// and piece plans of the write and the read-back, the end-of-upgrade checksums, the
// read-back verification and the progress arithmetic. No I/O happens here: the commands
// object runs these requests through session::exchange() with kFraming.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "driver/records.hpp"
#include "driver/session/exchange.hpp"

namespace telvik::driver::bootloader {

inline constexpr std::size_t kInputLength = 32;
inline constexpr std::size_t kOutputLength = 33;
inline constexpr std::uint8_t kReportID = 0;      // byte 0: unnumbered reports
inline constexpr std::uint8_t kChannel = 0x0E;    // byte 1 of every request
inline constexpr std::size_t kFIFOWriteMax = 28;  // data bytes per staging write
inline constexpr std::size_t kFlashReadMax = 28;  // data bytes per flash read
inline constexpr session::Framing kFraming{kInputLength, kOutputLength, kReportID, true};

// Command codes (request byte 2).
inline constexpr std::uint8_t kCmdWriteFlash = 0x10;
inline constexpr std::uint8_t kCmdWriteFIFO = 0x11;
inline constexpr std::uint8_t kCmdReadFlash = 0x12;
inline constexpr std::uint8_t kCmdBeginUpgrade = 0x13;
inline constexpr std::uint8_t kCmdEndUpgrade = 0x14;
inline constexpr std::uint8_t kCmdApp = 0x1E;
inline constexpr std::uint8_t kCmdGetDeviceInfo = 0x20;


using Report = std::array<std::uint8_t, kOutputLength>;

// Requests are the session's commands: bytes, echo length K, status byte, answer wait.
using session::Command;

using session::statusCheck;

Command requestGetDeviceInfo();
// Nothing when more than 28 bytes are given (nothing is sent then).
std::optional<Command> requestWriteFIFO(std::uint8_t offset, std::span<const std::uint8_t> data);
// The length travels as its low byte (a 256-byte chunk as 0).
Command requestWriteFlash(std::uint16_t address, std::size_t length, std::uint16_t checksum);
// Nothing when more than 28 bytes are asked for.
std::optional<Command> requestReadFlash(std::uint16_t address, std::size_t length);
Command requestBeginUpgrade();
Command requestEndUpgrade(std::uint16_t appSize, std::uint16_t flashSize, std::uint16_t appChecksum,
                          std::uint16_t flashChecksum);
Command requestApp();

// The boot loader's own identity from its CMD_GetDeviceInfo answer: FWID little-endian in
// answer bytes 2-5, FWVersion big-endian in bytes 6-7. Missing bytes count as 0.
DeviceInfo decodeBootIdentity(std::span<const std::uint8_t> answer);
// The first `length` data bytes (from answer byte 4) of a flash read answer; never more
// than the answer holds.
std::vector<std::uint8_t> decodeFlashRead(std::span<const std::uint8_t> answer, std::size_t length);

// ---- Upgrade parameters --------------------------------------------------------------------

enum class BootFamily { Mouse, Dongle, Keyboard };

struct UpgradeParameters {
    std::size_t flashSize = 0;  // covered by the final checksum (0: not used)
    std::size_t appSize = 0;    // the largest accepted firmware file
    std::size_t fifoSize = 0;   // bytes per staged chunk
    bool sendBeginEnd = false;
    bool chackAll = false;      // false: bytes 0-7 of the read-back are not compared
    bool keepsPairingPage = false;  // the dongle's 256 bytes at kPairingPageAddress
    bool operator==(const UpgradeParameters&) const = default;
};

inline constexpr std::uint16_t kPairingPageAddress = 0xB700;
inline constexpr std::size_t kPairingPageSize = 256;

// The family whose boot loader has this identity (low byte ignored); nothing for others.
std::optional<BootFamily> bootFamily(std::uint32_t bootIdentity);
// A boot loader identity of the family (its low byte 0).
std::uint32_t familyBootIdentity(BootFamily family);
// The parameters of a family's boot loader.
UpgradeParameters familyParameters(BootFamily family);
// The parameters to use after CMD_GetDeviceInfo: a known identity gives its family's, no
// answer (nothing) gives the plain 45056-byte write without begin, end or bytes 0-7, and an
// unknown identity gives nothing: the caller keeps what it had.
std::optional<UpgradeParameters> upgradeParameters(std::optional<std::uint32_t> bootIdentity);

// ---- Which application the flash holds -----------------------------------------------------

// Where the family's application carries its identity (FWID little-endian, then the
// version big-endian).
std::uint16_t identityAddress(BootFamily family);

// Reads `length` bytes of flash at `address`; nothing when the read failed.
using FlashReader = std::function<std::optional<std::vector<std::uint8_t>>(std::uint16_t address, std::size_t length)>;

// The application identity GetDeviceInfo reports, from the boot loader's identity (nothing:
// CMD_GetDeviceInfo went unanswered) and flash reads. Nothing when a read fails; FWID 0
// when the application is not recognised (the boot loader is then not listed).
std::optional<DeviceInfo> identifyApplication(std::optional<std::uint32_t> bootIdentity, const FlashReader& read);

// ---- Write, read-back, verification --------------------------------------------------------

struct ReadPiece {
    std::uint16_t address = 0;
    std::size_t length = 0;
};
// Reads of `length` bytes from `address` in pieces of at most 28 bytes.
std::vector<ReadPiece> readPieces(std::uint16_t address, std::size_t length);

// The read-back matches the file: equal as a whole, or (chackAll false) of equal length and
// equal from byte 8 on.
bool verifyReadBack(std::span<const std::uint8_t> readBack, std::span<const std::uint8_t> file, bool chackAll);

// The whole flash as it stands after the write: the file, then 0xFF up to appSize and on
// to flashSize, with the kept pairing page (when given) back at its place.
std::vector<std::uint8_t> wholeFlashImage(std::span<const std::uint8_t> file, const UpgradeParameters& p,
                                          std::span<const std::uint8_t> pairingPage = {});

struct EndChecksums {
    std::uint16_t app = 0;    // over the first appSize bytes
    std::uint16_t flash = 0;  // over all flashSize bytes
    bool operator==(const EndChecksums&) const = default;
};
EndChecksums endUpgradeChecksums(std::span<const std::uint8_t> file, const UpgradeParameters& p,
                                 std::span<const std::uint8_t> pairingPage = {});

// ---- Progress ------------------------------------------------------------------------------

// 0 to 50 while writing: after the chunk ending at endOffset.
int writeProgress(std::size_t endOffset, std::size_t fileLength);
// 50 to 100 while reading back: after `bytesRead` bytes.
int readProgress(std::size_t bytesRead, std::size_t fileLength);

// Passes a progress value on only when it differs from the last one passed on.
class ProgressFilter {
public:
    std::optional<int> next(int progress);

private:
    std::optional<int> last_;
};

}  // namespace telvik::driver::bootloader
