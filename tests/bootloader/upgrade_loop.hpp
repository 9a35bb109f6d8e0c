// A test-local upgrade through the boot loader: the protocol's requests run over the
// command exchange in the order the boot loader session will use, until that session
// exists. It records the progress it would report and where it stopped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/bootloader/bootloader_protocol.hpp"
#include "driver/hid/hid.hpp"
#include "driver/session/exchange.hpp"

namespace telvik::driver::bootloader::testing {

// Carries a firmware file through a whole upgrade and reports how far it got. upgrade() picks its
// parameters from the boot loader's identity and then sends the steps in order, through
// readRange() and writeChunks() for bulk data and run() for single commands. Each step has to
// succeed before the next is sent; the first failure is named in stoppedAt, and the progress made
// so far is kept.
struct UpgradeRun {
    bool ok = false;
    std::string stoppedAt;  // the step that failed
    std::vector<int> progress;
};

inline std::optional<std::vector<std::uint8_t>> run(hid::HidDevice& dev, const Command& c) {
    return session::exchange(dev, kFraming, c.request, c.K, session::kAnswerWaitMs, statusCheck(c));
}

// A caller that passes progress must pass filter too, as it is dereferenced without a check of its
// own.
inline std::optional<std::vector<std::uint8_t>> readRange(hid::HidDevice& dev, std::uint16_t address,
                                                          std::size_t length, std::vector<int>* progress = nullptr,
                                                          ProgressFilter* filter = nullptr) {
    std::vector<std::uint8_t> bytes;
    for (const ReadPiece& piece : readPieces(address, length)) {
        // Dereferenced without a test because readPieces() yields at most 28 bytes a piece, which
        // requestReadFlash() accepts.
        auto answer = run(dev, *requestReadFlash(piece.address, piece.length));
        if (!answer) return std::nullopt;
        auto data = decodeFlashRead(*answer, piece.length);
        bytes.insert(bytes.end(), data.begin(), data.end());
        if (progress)
            if (auto p = filter->next(readProgress(bytes.size(), length))) progress->push_back(*p);
    }
    return bytes;
}

inline bool writeChunks(hid::HidDevice& dev, std::span<const std::uint8_t> data, std::size_t fifoSize,
                        std::uint16_t base, std::vector<int>* progress = nullptr, ProgressFilter* filter = nullptr) {
    for (const FlashChunk& chunk : flashChunks(data, fifoSize, base)) {
        // Staging offsets restart at 0 for each chunk, so a chunk must be committed before the
        // next one reuses the buffer.
        for (const Command& piece : stageChunk(chunk.data))
            if (!run(dev, piece)) return false;
        if (!run(dev, requestWriteFlash(chunk.address, chunk.data.size(), chunk.checksum))) return false;
        if (progress) {
            // Taking off the base makes progress count from the start of the data: a chunk at base
            // + 768 with 232 bytes ends at 1000.
            const std::size_t end = chunk.address - base + chunk.data.size();
            if (auto p = filter->next(writeProgress(end, data.size()))) progress->push_back(*p);
        }
    }
    return true;
}

inline UpgradeRun upgrade(hid::HidDevice& dev, std::span<const std::uint8_t> file) {
    UpgradeRun r;
    auto fail = [&r](const char* step) {
        r.stoppedAt = step;
        return r;
    };
    auto identity = run(dev, requestGetDeviceInfo());
    // No answer is not a failure here: nullopt selects the parameters of a silent boot loader.
    auto params = upgradeParameters(identity ? std::optional(decodeBootIdentity(*identity).FWID) : std::nullopt);
    const UpgradeParameters p = params.value_or(UpgradeParameters{});
    if (file.size() > p.appSize) return fail("size");

    std::vector<std::uint8_t> kept;
    // Has to come before the begin request, which erases the whole flash and the pairing page with
    // it.
    if (p.keepsPairingPage) {
        auto page = readRange(dev, kPairingPageAddress, kPairingPageSize);
        if (!page) return fail("keep");
        kept = *page;
    }
    if (p.sendBeginEnd && !run(dev, requestBeginUpgrade())) return fail("begin");

    ProgressFilter filter;
    if (!writeChunks(dev, file, p.fifoSize, 0, &r.progress, &filter)) return fail("write");
    auto readBack = readRange(dev, 0, file.size(), &r.progress, &filter);
    if (!readBack) return fail("read");
    // With chackAll false the first eight bytes are not compared, but the lengths still have to
    // match.
    if (!verifyReadBack(*readBack, file, p.chackAll)) return fail("verify");

    if (p.keepsPairingPage) {
        // Written back before the end request, because the flash checksum sent there covers this
        // page. No progress is passed, since the file has already taken it to 100.
        if (!writeChunks(dev, kept, p.fifoSize, kPairingPageAddress)) return fail("restore");
        auto again = readRange(dev, kPairingPageAddress, kPairingPageSize);
        if (!again || *again != kept) return fail("restore");
    }
    if (p.sendBeginEnd) {
        const EndChecksums sums = endUpgradeChecksums(file, p, kept);
        if (!run(dev, requestEndUpgrade(static_cast<std::uint16_t>(p.appSize), static_cast<std::uint16_t>(p.flashSize),
                                        sums.app, sums.flash)))
            return fail("end");
    }
    // Comes last, since starting the application makes the device leave the bus as a boot loader.
    if (!run(dev, requestApp())) return fail("app");
    r.ok = true;
    return r;
}

}  // namespace telvik::driver::bootloader::testing
