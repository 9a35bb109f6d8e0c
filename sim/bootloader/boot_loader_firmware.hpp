// The emulated boot loader: the interface a mouse, keyboard or dongle presents after it
// restarted for an upgrade (vendor 0x32C2, product 0x001B, usage page 0xFF0E, usage 1). It
// speaks unnumbered reports: 33 bytes in (byte 0 = 0, byte 1 = 0x0E, byte 2 = command), 32
// bytes out echoing request bytes 1 onwards.
//
// What it checks, as the real boot loaders do: the two-byte unlock pattern of the begin and
// start commands, the write-enable byte and the checksum of every committed chunk, and the
// application and whole-flash checksums of the end command (it answers with the values it
// computed, so a wrong one does not echo). Families that begin and end their upgrades (mouse,
// dongle) erase the whole flash on begin, accept commits only after it, and start an
// application only after a matching end. CMD_App acknowledges and leaves the bus; the owner
// (plugBootLoader, sim/bootloader/boot_loaders.hpp) then puts the application in its place.
//
// Faults: vanishAtCommit(n) leaves the bus when the host commits chunk n + 1 (n chunks are
// in flash, the commit is not answered); corruptReadBack(address) makes the next read of that
// byte come back inverted; refuseCommits(n) answers the next n commits with status 0, and
// refuseCommits(n, after) the n commits that follow the next `after` accepted ones;
// refuseBegin(n) refuses the next n begins (nothing is erased; the host retries up to three
// times); refuseStart(n) the next n starts. Every commit the host sends is recorded (commitLog()), accepted or not, so a test
// can tell that nothing meant for another device ever reached this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/firmware.hpp"

namespace telvik::sim::bootloader {

// What a family's boot loader is.
struct BootLoaderModel {
    std::uint32_t Identity = 0;    // answered to CMD_GetDeviceInfo (little-endian)
    std::uint16_t Version = 0;     // its own release (big-endian)
    std::size_t FlashBytes = 0;    // the flash it reads and writes
    std::size_t AppBytes = 0;      // the application area of the end checksum
    std::size_t FIFOBytes = 0;     // its staging buffer
    bool BeginsAndEnds = false;    // demands CMD_BeginUpgrade / CMD_EndUpgrade
    bool NamesItself = true;       // false: CMD_GetDeviceInfo goes unanswered (very old loaders)
};

BootLoaderModel mouseBootLoader();
BootLoaderModel dongleBootLoader();
BootLoaderModel keyboardBootLoader();

// One commit as the host sent it.
struct CommitRecord {
    std::size_t address = 0;
    std::size_t length = 0;
    bool accepted = false;
    std::vector<std::uint8_t> data;  // the staged bytes it asked to commit
};

struct BootLoaderState {
    bool Begun = false;          // unlocked for writing (families that begin)
    bool Ended = false;          // the end checksums matched since the last begin
    bool AppStarted = false;     // CMD_App accepted: the application runs
    std::uint32_t Commits = 0;   // accepted chunks
    std::uint32_t RefusedCommits = 0;
    std::uint32_t RefusedUnlocks = 0;
    std::uint32_t RefusedEnds = 0;
};

class BootLoaderFirmware final : public Firmware {
public:
    // flash: its contents (padded with 0xFF or cut to the model's flash size).
    BootLoaderFirmware(BootLoaderModel model, std::vector<std::uint8_t> flash);

    void onOutputReport(std::span<const std::uint8_t> report, Bus& bus) override;

    BootLoaderModel model() const {
        std::lock_guard g(mutex_);
        return model_;
    }
    std::vector<std::uint8_t> flash() const;
    BootLoaderState state() const;
    // Replaces bytes without any rule (old firmware patterns, a damaged page).
    void pokeFlash(std::size_t address, std::span<const std::uint8_t> bytes);

    void vanishAtCommit(std::uint32_t acceptedBefore);
    void corruptReadBack(std::size_t address);
    void refuseCommits(int n, std::uint32_t after = 0);
    void refuseBegin(int n = 3);
    void refuseStart(int n = 3);
    // Makes it name itself as another boot loader from now on (a foreign image test), or
    // only after its next `answers` identity answers (it is listed as what it was).
    void setIdentity(std::uint32_t identity, int answers = 0);
    // The application it starts next never comes up: it leaves the bus and nothing appears.
    void startNothing();
    bool startsNothing() const;
    std::vector<CommitRecord> commitLog() const;

private:
    using Report = std::vector<std::uint8_t>;
    Report handleIdentity(std::span<const std::uint8_t> r);
    Report handleWriteFIFO(std::span<const std::uint8_t> r);
    Report handleWriteFlash(std::span<const std::uint8_t> r, bool& leave);
    Report handleReadFlash(std::span<const std::uint8_t> r);
    Report handleBegin(std::span<const std::uint8_t> r);
    Report handleEnd(std::span<const std::uint8_t> r);
    Report handleApp(std::span<const std::uint8_t> r, bool& leave);

    BootLoaderModel model_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> fifo_;
    BootLoaderState state_;
    std::optional<std::uint32_t> vanishAt_;
    std::optional<std::size_t> corruptAt_;
    int refuseCommits_ = 0;
    std::uint32_t refuseAfter_ = 0;  // accepted commits still to pass before the refusals
    int refuseBegin_ = 0;
    int refuseStart_ = 0;
    std::vector<CommitRecord> commitLog_;
    std::optional<std::uint32_t> renameTo_;
    int answersBeforeRename_ = 0;
    bool startNothing_ = false;
};

}  // namespace telvik::sim::bootloader
