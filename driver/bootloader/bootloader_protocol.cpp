#include "driver/bootloader/bootloader_protocol.hpp"

#include <algorithm>

#include "driver/flash_checks.hpp"
#include "driver/guards.hpp"
#include "driver/protocol_bytes.hpp"

namespace telvik::driver::bootloader {
namespace {

using bytes::at;
using bytes::be16;
using bytes::be32;
using bytes::le32;

Command make(std::uint8_t code, std::size_t K = 2, int statusByte = -1) {
    Command c;
    c.request.assign(kOutputLength, 0);
    c.request[0] = kReportID;
    c.request[1] = kChannel;
    c.request[2] = code;
    c.K = K;
    c.statusByte = statusByte;
    return c;
}

void putUnlock(std::vector<std::uint8_t>& r) {
    r[3] = guards::kBootLoaderUnlockPattern[0];
    r[4] = guards::kBootLoaderUnlockPattern[1];
}

// The low byte is 0 in all four values because bootFamily clears it before comparing.
constexpr std::uint32_t kMouseBoot = 0x0071FF00;
constexpr std::uint32_t kDongleBoot = 0x0166FF00;
constexpr std::uint32_t kKeyboardBootA = 0x00920000;
constexpr std::uint32_t kKeyboardBootB = 0x00960000;

// Old keyboard firmware carries no identity word; fixed code bytes tell the releases apart.
constexpr std::uint16_t kOldCodeAddress = 0x01C0;
// Read only after pattern A or B; patterns C and D settle the version by themselves.
constexpr std::uint16_t kOldVersionAddress = 0x0D80;
// A and C differ only in their third byte, B and D only in their fifth, so a shorter comparison
// would confuse releases.
constexpr std::array<std::uint8_t, 6> kPatternA = {0xFF, 0x28, 0x00, 0x15, 0x48, 0x4C};
constexpr std::array<std::uint8_t, 6> kPatternB = {0xFF, 0x15, 0x48, 0x31, 0x00, 0x4C};
constexpr std::array<std::uint8_t, 6> kPatternC = {0xFF, 0x28, 0x20, 0x15, 0x48, 0x4C};
constexpr std::array<std::uint8_t, 6> kPatternD = {0xFF, 0x15, 0x48, 0x31, 0x20, 0x4C};
constexpr std::array<std::uint8_t, 8> kPatternE = {0xED, 0xE7, 0xF2, 0xE7, 0x2C, 0x7C, 0xEA, 0xE7};
constexpr std::array<std::uint8_t, 8> kPatternF = {0xED, 0xE7, 0xF2, 0xE7, 0x41, 0x0D, 0x30, 0x28};

// A read of exactly `length` bytes, or nothing.
std::optional<std::vector<std::uint8_t>> readExactly(const FlashReader& read, std::uint16_t address,
                                                     std::size_t length) {
    auto bytes = read(address, length);
    // A short read counts as a failed one. A longer one is cut to length, since same() also
    // compares sizes.
    if (!bytes || bytes->size() < length) return std::nullopt;
    bytes->resize(length);
    return bytes;
}

template <std::size_t N>
bool same(const std::vector<std::uint8_t>& bytes, const std::array<std::uint8_t, N>& pattern) {
    return bytes.size() == N && std::equal(pattern.begin(), pattern.end(), bytes.begin());
}

DeviceInfo identity(std::uint32_t FWID, std::uint16_t FWVersion) {
    DeviceInfo info;
    info.FWID = FWID;
    info.FWVersion = FWVersion;
    return info;
}

std::optional<DeviceInfo> identifyOldKeyboard(const FlashReader& read) {
    auto code = readExactly(read, kOldCodeAddress, kPatternA.size());
    if (!code) return std::nullopt;
    if (same(*code, kPatternC)) return identity(0x00960006, 0x0702);
    if (same(*code, kPatternD)) return identity(0x00960007, 0x0502);
    const bool a = same(*code, kPatternA);
    // The read worked but the code is unknown: FWID 0, not an absent result.
    if (!a && !same(*code, kPatternB)) return identity(0, 0);
    auto version = readExactly(read, kOldVersionAddress, kPatternE.size());
    if (!version) return std::nullopt;
    // Stays 0 when neither version pattern matches; the FWID is still reported then.
    std::uint16_t v = 0;
    // Pattern E means 0x0202 for both code patterns, while F means 0x0302 after A and 0x0402 after
    // B.
    if (same(*version, kPatternE)) v = 0x0202;
    else if (same(*version, kPatternF)) v = a ? 0x0302 : 0x0402;
    return identity(a ? 0x00960006 : 0x00960007, v);
}

}  // namespace

Command requestGetDeviceInfo() { return make(kCmdGetDeviceInfo); }

std::optional<Command> requestWriteFIFO(std::uint8_t offset, std::span<const std::uint8_t> data) {
    // The largest piece fills the report exactly, 5 leading bytes + 28 = 33; a longer one would
    // make the copy run past the array.
    if (data.size() > kFIFOWriteMax) return std::nullopt;
    // K = 3 adds the offset to the echo, so an answer for another piece is not accepted.
    Command c = make(kCmdWriteFIFO, 3);
    c.request[3] = offset;
    c.request[4] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), c.request.begin() + 5);
    return c;
}

Command requestWriteFlash(std::uint16_t address, std::size_t length, std::uint16_t checksum) {
    // The echo covers channel, code, address and length (request bytes 1-5); the status follows
    // directly in answer byte 5.
    Command c = make(kCmdWriteFlash, 5, 5);
    bytes::putLE16(c.request, 3, address);
    c.request[5] = static_cast<std::uint8_t>(length & 0xFF);
    c.request[6] = guards::kWriteEnable;
    bytes::putLE16(c.request, 7, checksum);
    return c;
}

std::optional<Command> requestReadFlash(std::uint16_t address, std::size_t length) {
    if (length > kFlashReadMax) return std::nullopt;
    Command c = make(kCmdReadFlash);
    bytes::putLE16(c.request, 3, address);
    c.request[5] = static_cast<std::uint8_t>(length);
    return c;
}

Command requestBeginUpgrade() {
    // Answer bytes 2-4 are neither compared nor read as a status; byte 5 must be 1.
    Command c = make(kCmdBeginUpgrade, 2, 5);
    putUnlock(c.request);
    return c;
}

Command requestEndUpgrade(std::uint16_t appSize, std::uint16_t flashSize, std::uint16_t appChecksum,
                          std::uint16_t flashChecksum) {
    // K = 10 reaches the high byte of flashChecksum, so the answer must repeat all four values.
    Command c = make(kCmdEndUpgrade, 10);
    bytes::putLE16(c.request, 3, appSize);
    bytes::putLE16(c.request, 5, flashSize);
    bytes::putLE16(c.request, 7, appChecksum);
    bytes::putLE16(c.request, 9, flashChecksum);
    return c;
}

Command requestApp() {
    Command c = make(kCmdApp, 2, 2);
    putUnlock(c.request);
    return c;
}

DeviceInfo decodeBootIdentity(std::span<const std::uint8_t> answer) { return identity(le32(answer, 2), be16(answer, 6)); }

std::vector<std::uint8_t> decodeFlashRead(std::span<const std::uint8_t> answer, std::size_t length) {
    constexpr std::size_t kDataAt = 4;
    // Returning here keeps the unsigned subtraction below from wrapping. For a full 32-byte
    // answer, 32 - 4 leaves 28 data bytes.
    if (answer.size() <= kDataAt) return {};
    const std::size_t n = std::min({length, kFlashReadMax, answer.size() - kDataAt});
    return {answer.begin() + kDataAt, answer.begin() + static_cast<std::ptrdiff_t>(kDataAt + n)};
}

std::optional<BootFamily> bootFamily(std::uint32_t bootIdentity) {
    // For example, 0x0071FF05 becomes 0x0071FF00 and selects Mouse.
    switch (bootIdentity & 0xFFFFFF00u) {
        case kMouseBoot: return BootFamily::Mouse;
        case kDongleBoot: return BootFamily::Dongle;
        case kKeyboardBootA:
        case kKeyboardBootB: return BootFamily::Keyboard;
        default: return std::nullopt;
    }
}

std::uint32_t familyBootIdentity(BootFamily family) {
    switch (family) {
        case BootFamily::Mouse: return kMouseBoot;
        case BootFamily::Dongle: return kDongleBoot;
        // Keyboards have two boot identities; this returns one of them, and bootFamily maps it
        // back to Keyboard.
        case BootFamily::Keyboard: return kKeyboardBootB;
    }
    return 0;
}

UpgradeParameters familyParameters(BootFamily family) {
    switch (family) {
        // Mouse and Dongle share 51200 bytes of flash, 45056 for the application and 256-byte
        // chunks; only the dongle keeps a pairing page.
        case BootFamily::Mouse: return {0xC800, 0xB000, 256, true, true, false};
        case BootFamily::Dongle: return {0xC800, 0xB000, 256, true, true, true};
        // flashSize can be 0 because sendBeginEnd is false, so no end command carries it. The
        // application area is 28672 bytes.
        case BootFamily::Keyboard: return {0, 0x7000, 128, false, true, false};
    }
    return {};
}

std::optional<UpgradeParameters> upgradeParameters(std::optional<std::uint32_t> bootIdentity) {
    if (!bootIdentity) return UpgradeParameters{0, 0xB000, 256, false, false, false};
    auto family = bootFamily(*bootIdentity);
    if (!family) return std::nullopt;
    return familyParameters(*family);
}

// The keyboard identity sits in the last 16 bytes of its area: 0x7000 - 0x6FF0 = 16.
std::uint16_t identityAddress(BootFamily family) { return family == BootFamily::Keyboard ? 0x6FF0 : 0x0010; }

std::optional<DeviceInfo> identifyApplication(std::optional<std::uint32_t> bootIdentity, const FlashReader& read) {
    constexpr std::size_t kIdentityBytes = 6;
    if (!bootIdentity) {
        // A boot loader too old to name itself keeps the identity big-endian.
        auto id = readExactly(read, identityAddress(BootFamily::Mouse), kIdentityBytes);
        if (!id) return std::nullopt;
        return identity(be32(*id, 0), be16(*id, 4));
    }
    auto family = bootFamily(*bootIdentity);
    // Without a family there is no address to look at, so no flash is read.
    if (!family) return identity(0, 0);
    auto id = readExactly(read, identityAddress(*family), kIdentityBytes);
    if (!id) return std::nullopt;
    DeviceInfo info = identity(le32(*id, 0), be16(*id, 4));
    if (*family != BootFamily::Keyboard) return info;
    const std::uint32_t line = info.FWID & 0xFFFF0000u;
    // A FWID such as 0x00960006 keeps 0x00960000 after the mask and is accepted. Any other value
    // means that no identity word is there, and the code patterns are tried instead.
    if (line == kKeyboardBootA || line == kKeyboardBootB) return info;
    return identifyOldKeyboard(read);
}

// The 256-byte pairing page takes ten reads: nine of 28 bytes and one of 4. Length 0 gives no
// pieces.
std::vector<ReadPiece> readPieces(std::uint16_t address, std::size_t length) {
    std::vector<ReadPiece> pieces;
    for (std::size_t done = 0; done < length; done += kFlashReadMax)
        pieces.push_back({static_cast<std::uint16_t>(address + done), std::min(kFlashReadMax, length - done)});
    return pieces;
}

bool verifyReadBack(std::span<const std::uint8_t> readBack, std::span<const std::uint8_t> file, bool chackAll) {
    // Needed before std::equal, which reads as many bytes from readBack as file has.
    if (readBack.size() != file.size()) return false;
    // Without chackAll the boot loader keeps its own header in bytes 0-7.
    const std::size_t from = chackAll ? 0 : std::min<std::size_t>(8, file.size());
    return std::equal(file.begin() + static_cast<std::ptrdiff_t>(from), file.end(),
                      readBack.begin() + static_cast<std::ptrdiff_t>(from));
}

std::vector<std::uint8_t> wholeFlashImage(std::span<const std::uint8_t> file, const UpgradeParameters& p,
                                          std::span<const std::uint8_t> pairingPage) {
    // Taking the file size into the maximum lets the copy below fit even when the file is larger
    // than both areas.
    std::vector<std::uint8_t> image(std::max({file.size(), p.appSize, p.flashSize}), 0xFF);
    std::copy(file.begin(), file.end(), image.begin());
    // The page ends at 0xB700 + 256 = 47104; an image shorter than that leaves it out.
    if (!pairingPage.empty() && kPairingPageAddress + pairingPage.size() <= image.size())
        std::copy(pairingPage.begin(), pairingPage.end(), image.begin() + kPairingPageAddress);
    return image;
}

EndChecksums endUpgradeChecksums(std::span<const std::uint8_t> file, const UpgradeParameters& p,
                                 std::span<const std::uint8_t> pairingPage) {
    const auto image = wholeFlashImage(file, p, pairingPage);
    const std::span<const std::uint8_t> all(image);
    // For the dongle the first sum stops at 0xB000, below the page at 0xB700, while the second
    // runs to 0xC800 and includes it.
    return {chunkChecksum(all.first(std::min(p.appSize, all.size()))),
            chunkChecksum(all.first(std::min(p.flashSize, all.size())))};
}

int writeProgress(std::size_t endOffset, std::size_t fileLength) {
    // An empty file counts as fully written, which also avoids dividing by 0.
    if (fileLength == 0) return 50;
    // Multiplying first keeps the fraction that integer division would lose: 256 of 1000 bytes
    // gives 12800 / 1000 = 12.
    return static_cast<int>(std::min(endOffset, fileLength) * 50 / fileLength);
}

int readProgress(std::size_t bytesRead, std::size_t fileLength) {
    if (fileLength == 0) return 100;
    // 280 of 1000 bytes gives 50 + 14 = 64; the minimum caps the result at 100.
    return 50 + static_cast<int>(std::min(bytesRead, fileLength) * 50 / fileLength);
}

std::optional<int> ProgressFilter::next(int progress) {
    // The first value passes because last_ is empty. The 50 that ends the write also hides any 50
    // from the first reads of a large file.
    if (last_ && *last_ == progress) return std::nullopt;
    last_ = progress;
    return progress;
}

}  // namespace telvik::driver::bootloader
