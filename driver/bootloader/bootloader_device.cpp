/*
 * Identifies the application behind a boot loader and replaces it, each operation running inside
 * withDevice on a BootCommands made for that call. Upgrade keeps a fixed order: choose parameters,
 * load and size-check the file, save the pairing page if the family keeps one, begin, write, read
 * back and verify, restore the page, end with checksums, start. The checks that can refuse the
 * file come before the first write, and a failure returns at once, leaving the later steps undone.
 */
#include "driver/bootloader/bootloader_device.hpp"
#include "driver/open_failure.hpp"

#include <algorithm>

#include "driver/bootloader/bootloader_commands.hpp"
#include "platform/bounded_read.hpp"

namespace telvik::driver::bootloader {
namespace {

// Reports each progress value once, under the boot loader's own key.
class Progress {
public:
    Progress(DriverNotifier* notifier, std::string key) : notifier_(notifier), key_(std::move(key)) {}
    void report(int value) {
        if (!notifier_) return;
        // Neighbouring chunks or pieces often round to the same percentage; the filter drops such
        // repeats.
        if (auto v = filter_.next(value)) notifier_->UpgradeProgress(key_, *v);
    }

private:
    DriverNotifier* notifier_;
    std::string key_;
    ProgressFilter filter_;
};

// No value means that the command went unanswered, which the protocol functions treat differently
// from an identity they do not know.
std::optional<std::uint32_t> bootIdentity(BootCommands& cmd) {
    auto id = cmd.CMD_GetDeviceInfo();
    if (!id) return std::nullopt;
    return id->FWID;
}

// Writes `data` at `address` chunk by chunk; after each chunk, onChunk(end offset).
template <class OnChunk>
bool writeChunks(const session::FlashWriter& writer, std::size_t fifoSize, std::uint16_t address,
                 std::span<const std::uint8_t> data, OnChunk&& onChunk) {
    // fifoSize must not be 0, or the offset would never advance.
    for (std::size_t off = 0; off < data.size(); off += fifoSize) {
        const auto chunk = data.subspan(off, std::min(fifoSize, data.size() - off));
        if (!writer.write(static_cast<std::uint32_t>(address + off), chunk)) return false;
        onChunk(off + chunk.size());
    }
    return true;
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

}  // namespace

Driver::OpenResult BootV1Driver::Open(const HidDeviceInfo& hid) {
    hid::OpenResult opened = backend_.Open(hid.Path);
    if (!opened.device) return openFailure(opened);
    return {std::make_shared<BootV1Device>(hid, std::move(opened.device)), {}};
}

std::shared_ptr<Driver> NewBootV1Driver(hid::HidBackend& backend) { return std::make_shared<BootV1Driver>(backend); }

BootV1Device::BootV1Device(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device)
    : HidSession(std::move(hid), std::move(device), kFraming) {}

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
    return succeeded(Upgrade(path, notifier));
}

UpgradeOutcome BootV1Device::Upgrade(const std::string& path, DriverNotifier* notifier) {
    return withDevice(UpgradeOutcome::DeviceVanished, [&](hid::HidDevice& dev) {
        BootCommands cmd(dev);
        // An unknown identity sets nothing: a new session then accepts no file at all.
        if (auto p = upgradeParameters(bootIdentity(cmd))) params_ = *p;
        // With all-zero parameters a non-empty file exceeds appSize 0 and is refused below, so
        // writeChunks never gets a step of 0.
        const UpgradeParameters p = params_;

        std::string text;
        // One byte more than the area is enough to tell that a file does not fit.
        if (!platform::readRegularFile(path, std::uint64_t{p.appSize} + 1, text).empty()) {
            std::error_code ec;
            // The read error alone does not tell a large file from an unreadable one, so the size
            // on disk decides; if that fails too, the outcome is NoFile.
            const auto size = std::filesystem::file_size(path, ec);
            return !ec && size > p.appSize ? UpgradeOutcome::ImageTooLarge : UpgradeOutcome::NoFile;
        }
        if (text.empty()) return UpgradeOutcome::BadImage;
        if (text.size() > p.appSize) return UpgradeOutcome::ImageTooLarge;
        const std::vector<std::uint8_t> file(text.begin(), text.end());

        const session::FlashWriter writer = cmd.flash(p.fifoSize);
        auto nothing = [](std::size_t) {};
        std::vector<std::uint8_t> kept;
        if (p.keepsPairingPage) {
            // Read before the begin command and the first write, so a failure here leaves the
            // flash as it was.
            auto page = readPiecewise(writer, kPairingPageAddress, kPairingPageSize, nothing);
            if (!page) return UpgradeOutcome::WriteFailed;
            kept = std::move(*page);
        }
        if (p.sendBeginEnd && !cmd.CMD_BeginUpgrade()) return UpgradeOutcome::WriteFailed;

        Progress progress(notifier, hid().Path);
        if (!writeChunks(writer, p.fifoSize, 0, file,
                         [&](std::size_t end) { progress.report(writeProgress(end, file.size())); }))
            return UpgradeOutcome::WriteFailed;
        auto readBack = readPiecewise(writer, 0, file.size(),
                                      [&](std::size_t done) { progress.report(readProgress(done, file.size())); });
        if (!readBack) return UpgradeOutcome::WriteFailed;
        // A mismatch returns before the end command and CMD_App, so an image that differs is
        // neither completed nor started.
        if (!verifyReadBack(*readBack, file, p.chackAll)) return UpgradeOutcome::VerifyFailed;

        // The page is written and checked like the image but reports no progress, so the notifier
        // has already seen 100 by now.
        if (p.keepsPairingPage) {
            if (!writeChunks(writer, p.fifoSize, kPairingPageAddress, kept, nothing)) return UpgradeOutcome::WriteFailed;
            auto again = readPiecewise(writer, kPairingPageAddress, kPairingPageSize, nothing);
            if (!again) return UpgradeOutcome::WriteFailed;
            if (*again != kept) return UpgradeOutcome::VerifyFailed;
        }
        if (p.sendBeginEnd) {
            // kept is empty unless the family keeps the page; the checksums then count that area
            // as 0xFF.
            const EndChecksums sums = endUpgradeChecksums(file, p, kept);
            if (!cmd.CMD_EndUpgrade(static_cast<std::uint16_t>(p.appSize), static_cast<std::uint16_t>(p.flashSize),
                                    sums.app, sums.flash))
                return UpgradeOutcome::WriteFailed;
        }
        // Has to come last, since the boot loader leaves the bus; it must still answer for the
        // outcome to be Ok.
        return cmd.CMD_App() ? UpgradeOutcome::Ok : UpgradeOutcome::WriteFailed;
    });
}

}  // namespace telvik::driver::bootloader
