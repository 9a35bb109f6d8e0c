/*
 * Answers a boot loader's commands from in-memory flash. A report is dispatched on its command
 * byte to a handler that checks it, changes the model state and builds the 32-byte answer; an
 * empty answer means silence. Data reaches flash in two steps: pieces are staged in the FIFO, then
 * a commit copies the start of the FIFO to an address. Families that begin and end their upgrades
 * need begin, commits, a matching end and then start, in that order. Handlers run under one mutex,
 * while bus calls happen after it is released. Injected faults are counters or optionals that the
 * handlers use up.
 */
#include "sim/bootloader/boot_loader_firmware.hpp"

#include <algorithm>
#include <stdexcept>

#include "sim/flash_sums.hpp"

namespace telvik::sim::bootloader {
namespace {

// The boot loader's side of the wire, spelled out here on its own.
constexpr std::uint8_t kChannel = 0x0E;
constexpr std::size_t kAnswerLength = 32;
constexpr std::uint8_t kWriteFlash = 0x10;
constexpr std::uint8_t kWriteFIFO = 0x11;
constexpr std::uint8_t kReadFlash = 0x12;
constexpr std::uint8_t kBegin = 0x13;
constexpr std::uint8_t kEnd = 0x14;
constexpr std::uint8_t kApp = 0x1E;
constexpr std::uint8_t kIdentity = 0x20;
constexpr std::uint8_t kWriteEnable = 0xA7;
constexpr std::uint8_t kUnlock[2] = {0x6B, 0x94};
// A 33-byte request has five bytes before its FIFO data, and a 32-byte answer has four before its
// flash data, so 28 bytes fill either one exactly.
constexpr std::size_t kPieceMax = 28;

// Reading past the end gives 0, so a short report is handled as if padded with zeros and no
// handler has to check the length first.
std::uint8_t at(std::span<const std::uint8_t> r, std::size_t i) { return i < r.size() ? r[i] : 0; }
std::uint16_t le16(std::span<const std::uint8_t> r, std::size_t i) {
    return static_cast<std::uint16_t>(at(r, i) | at(r, i + 1) << 8);
}

// Answer byte n echoes request byte n + 1, for the first `echo` answer bytes.
std::vector<std::uint8_t> answerTo(std::span<const std::uint8_t> r, std::size_t echo) {
    std::vector<std::uint8_t> a(kAnswerLength, 0);
    // The shift by one drops the request's leading zero byte: the channel lands in a[0], the
    // command in a[1] and the first parameter in a[2].
    for (std::size_t i = 0; i < echo && i < a.size(); ++i) a[i] = at(r, i + 1);
    return a;
}

void put16(std::vector<std::uint8_t>& a, std::size_t i, std::uint16_t v) {
    a[i] = static_cast<std::uint8_t>(v);
    a[i + 1] = static_cast<std::uint8_t>(v >> 8);
}

bool unlocked(std::span<const std::uint8_t> r) { return at(r, 3) == kUnlock[0] && at(r, 4) == kUnlock[1]; }

}  // namespace

// The values follow the field order of BootLoaderModel: identity, version, flash, application and
// FIFO sizes, then BeginsAndEnds and NamesItself. The keyboard's 128-byte FIFO makes it refuse a
// 256-byte commit that the other two can take.
BootLoaderModel mouseBootLoader() { return {0x0071FF01, 0x0103, 0xC800, 0xB000, 256, true, true}; }
BootLoaderModel dongleBootLoader() { return {0x0166FF02, 0x0101, 0xC800, 0xB000, 256, true, true}; }
BootLoaderModel keyboardBootLoader() { return {0x00960001, 0x0201, 0x8000, 0x7000, 128, false, true}; }

BootLoaderFirmware::BootLoaderFirmware(BootLoaderModel model, std::vector<std::uint8_t> flash)
    : model_(model), flash_(std::move(flash)), fifo_(model.FIFOBytes, 0xFF) {
    // The FIFO is limited to 256 bytes because that is the longest commit the one-byte length can
    // express. An application area larger than the flash would make the checksum in handleEnd read
    // past the buffer.
    if (model_.FIFOBytes == 0 || model_.FIFOBytes > 256 || model_.AppBytes > model_.FlashBytes)
        throw std::invalid_argument("boot loader model with an impossible layout");
    flash_.resize(model_.FlashBytes, 0xFF);
}

void BootLoaderFirmware::onOutputReport(std::span<const std::uint8_t> r, Bus& bus) {
    Report answer;
    bool leave = false;
    {
        std::lock_guard g(mutex_);
        // Reports with another leading byte or channel are dropped without an answer and leave the
        // state untouched.
        if (at(r, 0) != 0 || at(r, 1) != kChannel) return;
        switch (at(r, 2)) {
            case kIdentity: answer = handleIdentity(r); break;
            case kWriteFIFO: answer = handleWriteFIFO(r); break;
            case kWriteFlash: answer = handleWriteFlash(r, leave); break;
            case kReadFlash: answer = handleReadFlash(r); break;
            case kBegin: answer = handleBegin(r); break;
            case kEnd: answer = handleEnd(r); break;
            case kApp: answer = handleApp(r, leave); break;
            default: break;  // unknown commands go unanswered
        }
    }
    // The answer goes first: the host reads the acknowledgement of CMD_App after the restart.
    if (!answer.empty()) bus.sendInputReport(std::move(answer));
    // Both bus calls run without the mutex, which is not recursive, so code they reach may call
    // flash() or state() on this object without deadlocking.
    if (leave) bus.detach();
}

BootLoaderFirmware::Report BootLoaderFirmware::handleIdentity(std::span<const std::uint8_t> r) {
    if (!model_.NamesItself) return {};
    // The counter drops only while a rename is pending. After setIdentity(id, 2) two answers carry
    // the old identity, as the counter goes 2, 1, 0, and the third carries the new one.
    if (renameTo_ && answersBeforeRename_-- <= 0) {
        model_.Identity = *renameTo_;
        renameTo_.reset();
    }
    Report a = answerTo(r, 2);
    // Identity 0x0071FF01 goes out low byte first as 01 FF 71 00, while version 0x0103 goes out
    // high byte first as 01 03.
    for (std::size_t i = 0; i < 4; ++i) a[2 + i] = static_cast<std::uint8_t>(model_.Identity >> (8 * i));
    a[6] = static_cast<std::uint8_t>(model_.Version >> 8);
    a[7] = static_cast<std::uint8_t>(model_.Version);
    return a;
}

BootLoaderFirmware::Report BootLoaderFirmware::handleWriteFIFO(std::span<const std::uint8_t> r) {
    const std::size_t offset = at(r, 3), n = at(r, 4);
    // A piece that would run over the FIFO is dropped whole and unanswered. With 128 bytes, offset
    // 120 takes 8 bytes but not 9.
    if (n > kPieceMax || offset + n > fifo_.size()) return {};
    for (std::size_t i = 0; i < n; ++i) fifo_[offset + i] = at(r, 5 + i);
    // The echo covers offset, length and data, so the host can compare the whole piece; with 28
    // data bytes it fills the answer.
    return answerTo(r, 4 + n);
}

BootLoaderFirmware::Report BootLoaderFirmware::handleWriteFlash(std::span<const std::uint8_t> r, bool& leave) {
    // This comes before validation and logging, so the commit that triggers the fault leaves no
    // record. Clearing vanishAt_ lets the same firmware accept commits once it is plugged in
    // again.
    if (vanishAt_ && state_.Commits == *vanishAt_) {
        vanishAt_.reset();
        leave = true;
        return {};
    }
    const std::size_t address = le16(r, 3);
    // A length byte of 0 stands for 256, which does not fit in one byte.
    const std::size_t length = at(r, 5) == 0 ? 256 : at(r, 5);
    bool ok = at(r, 6) == kWriteEnable && length <= fifo_.size() && address + length <= flash_.size() &&
              flashChunkSum(std::span(fifo_).first(std::min(length, fifo_.size()))) == le16(r, 7) &&
              (!model_.BeginsAndEnds || state_.Begun);
    // Only commits that passed the checks use up the fault counters. With refuseCommits(2, 3),
    // three good commits pass and the next two are refused, even if bad ones arrive in between.
    if (ok && refuseCommits_ > 0) {
        if (refuseAfter_ > 0) {
            --refuseAfter_;
        } else {
            --refuseCommits_;
            ok = false;
        }
    }
    CommitRecord record{address, length, ok, {}};
    record.data.assign(fifo_.begin(), fifo_.begin() + static_cast<std::ptrdiff_t>(std::min(length, fifo_.size())));
    commitLog_.push_back(std::move(record));
    if (ok) {
        std::copy_n(fifo_.begin(), length, flash_.begin() + static_cast<std::ptrdiff_t>(address));
        state_.Commits++;
        // New data outdates an earlier matching end, so the host must send another one before
        // handleApp starts the application of a family that begins.
        state_.Ended = false;
    } else {
        state_.RefusedCommits++;
    }
    Report a = answerTo(r, 5);
    a[5] = ok ? 1 : 0;
    return a;
}

BootLoaderFirmware::Report BootLoaderFirmware::handleReadFlash(std::span<const std::uint8_t> r) {
    const std::size_t address = le16(r, 3), length = at(r, 5);
    if (length > kPieceMax || address + length > flash_.size()) return {};
    Report a = answerTo(r, 4);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t b = flash_[address + i];
        // Only the byte sent is inverted; flash_ keeps the right value, so a repeated read returns
        // it.
        if (corruptAt_ && *corruptAt_ == address + i) {
            b = static_cast<std::uint8_t>(~b);
            corruptAt_.reset();  // one bad read: the next upgrade can succeed
        }
        a[4 + i] = b;
    }
    return a;
}

BootLoaderFirmware::Report BootLoaderFirmware::handleBegin(std::span<const std::uint8_t> r) {
    bool ok = unlocked(r);
    // A begin with a wrong unlock pattern does not use up an injected refusal, though both kinds
    // of failure count in RefusedUnlocks.
    if (ok && refuseBegin_ > 0) {
        --refuseBegin_;
        ok = false;
    }
    // A family without begin and end still acknowledges a correct unlock here, but nothing is
    // erased and Begun stays false.
    if (ok && model_.BeginsAndEnds) {
        std::fill(flash_.begin(), flash_.end(), std::uint8_t{0xFF});
        state_.Begun = true;
        state_.Ended = false;
    }
    if (!ok) state_.RefusedUnlocks++;
    Report a = answerTo(r, 4);
    a[5] = ok ? 1 : 0;
    return a;
}

BootLoaderFirmware::Report BootLoaderFirmware::handleEnd(std::span<const std::uint8_t> r) {
    const std::span<const std::uint8_t> all(flash_);
    // Sizes travel as 16 bits, so a model's sizes must stay below 0x10000 to be told apart; 0xC800
    // fits.
    const std::uint16_t appSize = static_cast<std::uint16_t>(model_.AppBytes);
    const std::uint16_t flashSize = static_cast<std::uint16_t>(model_.FlashBytes);
    const std::uint16_t appSum = flashChunkSum(all.first(model_.AppBytes));
    const std::uint16_t flashSum = flashChunkSum(all);
    const bool ok = le16(r, 3) == appSize && le16(r, 5) == flashSize && le16(r, 7) == appSum && le16(r, 9) == flashSum;
    // A matching end with no begin before it leaves Ended false. A failed end changes nothing but
    // its counter.
    if (ok) state_.Ended = state_.Begun;
    else state_.RefusedEnds++;
    // It answers with what it computed: a wrong value does not echo.
    Report a = answerTo(r, 2);
    put16(a, 2, appSize);
    put16(a, 4, flashSize);
    put16(a, 6, appSum);
    put16(a, 8, flashSum);
    return a;
}

BootLoaderFirmware::Report BootLoaderFirmware::handleApp(std::span<const std::uint8_t> r, bool& leave) {
    // A begun upgrade must have ended with matching checksums: a half-written application
    // is never started.
    const bool complete = !model_.BeginsAndEnds || !state_.Begun || state_.Ended;
    bool ok = unlocked(r) && complete;
    if (!unlocked(r)) state_.RefusedUnlocks++;
    if (ok && refuseStart_ > 0) {
        --refuseStart_;
        ok = false;
    }
    Report a = answerTo(r, 4);
    // The status replaces the echo of the first unlock byte, unlike begin and commit, which put
    // theirs in a[5].
    a[2] = ok ? 1 : 0;
    if (ok) {
        state_.AppStarted = true;
        leave = true;
    }
    return a;
}

std::vector<std::uint8_t> BootLoaderFirmware::flash() const {
    std::lock_guard g(mutex_);
    return flash_;
}

BootLoaderState BootLoaderFirmware::state() const {
    std::lock_guard g(mutex_);
    return state_;
}

void BootLoaderFirmware::pokeFlash(std::size_t address, std::span<const std::uint8_t> bytes) {
    std::lock_guard g(mutex_);
    // Subtracting after the first test avoids the overflow that address + bytes.size() could have.
    // An empty span at the very end of flash is accepted.
    if (address > flash_.size() || bytes.size() > flash_.size() - address)
        throw std::out_of_range("pokeFlash beyond the boot loader's flash");
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + static_cast<std::ptrdiff_t>(address));
}

void BootLoaderFirmware::vanishAtCommit(std::uint32_t acceptedBefore) {
    std::lock_guard g(mutex_);
    // The value is compared with the total of accepted commits, which a begin does not reset. If
    // that total is already higher, the fault will not fire.
    vanishAt_ = acceptedBefore;
}

void BootLoaderFirmware::corruptReadBack(std::size_t address) {
    std::lock_guard g(mutex_);
    corruptAt_ = address;
}

void BootLoaderFirmware::refuseCommits(int n, std::uint32_t after) {
    std::lock_guard g(mutex_);
    // Both counters are replaced, not added to, so a later call overrides what is left of an
    // earlier one.
    refuseCommits_ = n;
    refuseAfter_ = after;
}

void BootLoaderFirmware::refuseBegin(int n) {
    std::lock_guard g(mutex_);
    refuseBegin_ = n;
}

void BootLoaderFirmware::refuseStart(int n) {
    std::lock_guard g(mutex_);
    refuseStart_ = n;
}

void BootLoaderFirmware::setIdentity(std::uint32_t identity, int answers) {
    std::lock_guard g(mutex_);
    renameTo_ = identity;
    answersBeforeRename_ = answers;
}

void BootLoaderFirmware::startNothing() {
    std::lock_guard g(mutex_);
    // The flag changes nothing in this class: handleApp still acknowledges and leaves the bus. The
    // owner reads it through startsNothing() to decide what follows.
    startNothing_ = true;
}

bool BootLoaderFirmware::startsNothing() const {
    std::lock_guard g(mutex_);
    return startNothing_;
}

std::vector<CommitRecord> BootLoaderFirmware::commitLog() const {
    std::lock_guard g(mutex_);
    return commitLog_;
}

}  // namespace telvik::sim::bootloader
