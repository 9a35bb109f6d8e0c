#include "driver/bootloader/bootloader_device.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/core.h>

#include "driver/bootloader/bootloader_commands.hpp"
#include "driver/bootloader/pairing_store.hpp"
#include "platform/bounded_read.hpp"

namespace telvik::driver::bootloader {
namespace {

// Passes each progress value on once.
class Progress {
public:
    explicit Progress(const UpgradeProgressFn& report) : report_(report) {}
    void report(int value) {
        if (!report_) return;
        if (auto v = filter_.next(value)) report_(*v);
    }

private:
    const UpgradeProgressFn& report_;
    ProgressFilter filter_;
};

// No value means that the command went unanswered, which the protocol functions treat differently
// from an identity they do not know.
std::optional<std::uint32_t> bootIdentity(BootCommands& cmd) {
    auto id = cmd.CMD_GetDeviceInfo();
    if (!id) return std::nullopt;
    return id->FWID;
}

// The boot loader's reading of its flash, over the image instead.
FlashReader imageReader(std::span<const std::uint8_t> image) {
    return [image](std::uint16_t address, std::size_t length) -> std::optional<std::vector<std::uint8_t>> {
        if (address > image.size() || length > image.size() - address) return std::nullopt;
        const auto piece = image.subspan(address, length);
        return std::vector<std::uint8_t>(piece.begin(), piece.end());
    };
}

// Writes `data` at `address` chunk by chunk; after each chunk, onChunk(end offset). The
// index (from 0) of the chunk that failed, or nothing.
template <class OnChunk>
std::optional<std::size_t> writeChunks(const session::FlashWriter& writer, std::size_t fifoSize, std::uint16_t address,
                                       std::span<const std::uint8_t> data, OnChunk&& onChunk) {
    std::size_t index = 0;
    for (std::size_t off = 0; off < data.size(); off += fifoSize, ++index) {
        const auto chunk = data.subspan(off, std::min(fifoSize, data.size() - off));
        if (!writer.write(static_cast<std::uint32_t>(address + off), chunk)) return index;
        onChunk(off + chunk.size());
    }
    return std::nullopt;
}

// Reads `length` bytes from `address` piece by piece; after each piece, onPiece(bytes so far).
template <class OnPiece>
std::optional<std::vector<std::uint8_t>> readPiecewise(const session::FlashWriter& writer, std::uint16_t address,
                                                       std::size_t length, OnPiece&& onPiece) {
    std::vector<std::uint8_t> out;
    out.reserve(length);
    for (const ReadPiece& piece : readPieces(address, length)) {
        auto bytes = writer.read(piece.address, piece.length);
        // One failed piece discards everything read so far; callers never see a partial result.
        if (!bytes) return std::nullopt;
        out.insert(out.end(), bytes->begin(), bytes->end());
        onPiece(out.size());
    }
    return out;
}

bool erased(const std::vector<std::uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// The largest application area of any boot loader: no file beyond it is read.
constexpr std::size_t kLargestImage = 0xB000;

}  // namespace

BootV1Device::BootV1Device(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device,
                           std::shared_ptr<PairingStore> pairing)
    : HidSession(std::move(hid), std::move(device), kFraming),
      pairing_(pairing ? std::move(pairing) : std::make_shared<PairingStore>()) {}

std::optional<DeviceInfo> BootV1Device::GetDeviceInfo() {
    return withDevice(std::optional<DeviceInfo>{}, [](hid::HidDevice& dev) {
        BootCommands cmd(dev);
        const auto identity = bootIdentity(cmd);
        // Capturing cmd by reference is enough, because identifyApplication uses the reader only
        // during this call.
        return identifyApplication(identity, [&cmd](std::uint16_t address, std::size_t length) {
            return cmd.CMD_ReadFlash(address, length);
        });
    });
}

UpgradeParameters BootV1Device::parameters() {
    // Upgrade changes params_ under this same lock, so a call made during an upgrade waits for it
    // to finish.
    std::lock_guard guard(sessionLock());
    return params_;
}

bool BootV1Device::UpgradeFireware(const std::string& path, DriverNotifier* notifier) {
    std::string text;
    if (!platform::readRegularFile(path, kLargestImage + 1, text).empty()) return false;
    const std::vector<std::uint8_t> image(text.begin(), text.end());
    const std::string key = hid().Path;
    return succeeded(WriteImage(image, 0, [notifier, &key](std::int64_t v) {
        if (notifier) notifier->UpgradeProgress(key, v);
    }));
}

std::optional<DeviceInfo> BootV1Device::ImageIdentity(std::span<const std::uint8_t> image) {
    return withDevice(std::optional<DeviceInfo>{}, [&](hid::HidDevice& dev) -> std::optional<DeviceInfo> {
        BootCommands cmd(dev);
        return identifyApplication(bootIdentity(cmd), imageReader(image));
    });
}

UpgradeOutcome BootV1Device::WriteImage(std::span<const std::uint8_t> image, std::uint32_t listedFWID,
                                        const UpgradeProgressFn& progress) {
    return withDevice(UpgradeOutcome(UpgradeResult::Failed),
                      [&](hid::HidDevice& dev) { return writeLocked(dev, image, listedFWID, progress); });
}

UpgradeOutcome BootV1Device::writeLocked(hid::HidDevice& dev, std::span<const std::uint8_t> image,
                                         std::uint32_t listedFWID, const UpgradeProgressFn& report) {
    BootCommands cmd(dev);
    const auto identity = bootIdentity(cmd);
    // An unknown boot loader sets nothing: a new session then writes nothing at all.
    const auto known = upgradeParameters(identity);
    if (!known) return UpgradeResult::ForeignImage;
    params_ = *known;
    const UpgradeParameters p = params_;

    // The image must be for this boot loader: it fits, and the boot loader would find in it
    // the identity of the application its flash holds now (the one the device ran).
    if (image.empty() || image.size() > p.appSize) return UpgradeResult::ForeignImage;
    const auto theirs = identifyApplication(identity, imageReader(image));
    const auto own = identifyApplication(
        identity, [&cmd](std::uint16_t address, std::size_t length) { return cmd.CMD_ReadFlash(address, length); });
    if (!own) return UpgradeResult::Failed;  // no answer before anything was touched
    // An erased or unrecognised flash names no application: the one it was listed with does.
    const bool named = own->FWID != 0 && own->FWID != 0xFFFFFFFFu;
    const std::uint32_t expected = named ? own->FWID : listedFWID;
    if (!theirs || expected == 0 || theirs->FWID != expected) return UpgradeResult::ForeignImage;

    const session::FlashWriter writer = cmd.flash(p.fifoSize);
    auto nothing = [](std::size_t) {};
    const std::string place = PairingStore::placeOf(hid());
    std::vector<std::uint8_t> kept;
    if (p.keepsPairingPage) {
        auto page = readPiecewise(writer, kPairingPageAddress, kPairingPageSize, nothing);
        if (!page) return UpgradeResult::Failed;
        auto stored = pairing_->get(place);
        if (erased(*page) && stored) {
            // An earlier upgrade erased it and failed: the page kept then goes back.
            kept = std::move(*stored);
        } else {
            kept = std::move(*page);
            // Device errors go to standard output, as the manager's do.
            if (std::string err = pairing_->put(place, kept); !err.empty()) {
                fmt::print(stdout, "boot loader {}: pairing page kept in memory only: {}\n", hid().Path, err);
                std::fflush(stdout);
            }
        }
    }
    if (p.sendBeginEnd && !cmd.CMD_BeginUpgrade()) return UpgradeResult::EraseFailed;

    Progress progress(report);
    if (auto failed = writeChunks(writer, p.fifoSize, 0, image,
                                  [&](std::size_t end) { progress.report(writeProgress(end, image.size())); }))
        return {UpgradeResult::WriteFailed, static_cast<std::uint32_t>(*failed + 1)};
    auto readBack = readPiecewise(writer, 0, image.size(),
                                  [&](std::size_t done) { progress.report(readProgress(done, image.size())); });
    if (!readBack || !verifyReadBack(*readBack, image, p.chackAll)) return UpgradeResult::VerifyFailed;

    if (p.keepsPairingPage) {
        // Numbered after the image's chunks.
        const std::size_t imageChunks = (image.size() + p.fifoSize - 1) / p.fifoSize;
        if (auto failed = writeChunks(writer, p.fifoSize, kPairingPageAddress, kept, nothing))
            return {UpgradeResult::WriteFailed, static_cast<std::uint32_t>(imageChunks + *failed + 1)};
        auto again = readPiecewise(writer, kPairingPageAddress, kPairingPageSize, nothing);
        if (!again || *again != kept) return UpgradeResult::VerifyFailed;
    }
    if (p.sendBeginEnd) {
        // The boot loader compares its own checksums with these: a mismatch is a flash that
        // does not hold what was meant.
        const EndChecksums sums = endUpgradeChecksums(image, p, kept);
        if (!cmd.CMD_EndUpgrade(static_cast<std::uint16_t>(p.appSize), static_cast<std::uint16_t>(p.flashSize),
                                sums.app, sums.flash))
            return UpgradeResult::VerifyFailed;
    }
    // The page is in the flash again, read back intact.
    if (p.keepsPairingPage) pairing_->drop(place);
    return cmd.CMD_App() ? UpgradeOutcome(UpgradeResult::Ok) : UpgradeOutcome(UpgradeResult::StartFailed);
}

}  // namespace telvik::driver::bootloader
