/*
 * Plays the mouse's side of the configuration interface: onOutputReport hands each report to the
 * handler for its command code and sends the answer after releasing the mutex. A flash update
 * takes several steps in order: erase the bank, stage bytes in the FIFO, commit them, then send a
 * status command with control 0x80. Until that last step the tables in use stay the old ones,
 * because takeIntoUseLocked is what copies flash into state_. Mode, lighting, power and DPI codes
 * skip flash and change at once. Methods ending in Locked need mutex_ held by the caller.
 */
#include "sim/mouse/mouse_firmware.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "sim/emulator.hpp"
#include "sim/flash_sums.hpp"
#include "sim/reboot.hpp"
#include "sim/report_rules.hpp"

namespace telvik::sim::mouse {
namespace {

// The guard values and check rules this mouse's firmware holds, written out here and never
// taken from the driver: a wrong value on either side then shows as a refused command.
constexpr std::uint8_t kWriteEnable = 0xA7;                                // byte 5 of a commit
constexpr std::array<std::uint8_t, 2> kUnlock = {0x5C, 0xA3};              // erase, reset
constexpr std::array<std::uint8_t, 4> kBootEntry = {0x5C, 0xA3, 0x42, 0x4C};  // boot command

// The mouse's side of the wire: report ID and command codes.
constexpr std::uint8_t kReportID = 0x0E;
constexpr std::size_t kReportLength = 32;
constexpr std::uint8_t kWriteFlash = 0x10;
constexpr std::uint8_t kWriteFIFO = 0x11;
constexpr std::uint8_t kReadFlash = 0x12;
constexpr std::uint8_t kEraseFlash = 0x13;
constexpr std::uint8_t kBoot = 0x1E;
constexpr std::uint8_t kReset = 0x1F;
constexpr std::uint8_t kStatus = 0x20;
constexpr std::uint8_t kModelInfo = 0x21;
constexpr std::uint8_t kDPIInfo = 0x22;

constexpr std::size_t kFIFOPieceMax = 28;
constexpr std::size_t kReadMax = 27;
constexpr std::size_t kLayerBytes = 1024;

void put16(std::vector<std::uint8_t>& b, std::size_t i, std::uint16_t v) {
    b[i] = static_cast<std::uint8_t>(v);
    b[i + 1] = static_cast<std::uint8_t>(v >> 8);
}

Lighting factoryLighting() { return Lighting{1, 0, 4, 2, 0}; }
Power factoryPower() { return Power{2, 3, 2, 3, 1, false, false, false, true}; }

}  // namespace

std::vector<std::uint8_t> factoryFlash() {
    std::vector<std::uint8_t> f(kFlashBytes, 0xFF);
    // Every mode starts with the same buttons: left, right, middle, back, forward, DPI loop.
    const std::uint16_t keys[] = {0x4181, 0x4182, 0x4184, 0x4188, 0x4190, 0x4802};
    for (std::size_t L = 0; L < 4; ++L) {
        const std::size_t base = L * kLayerBytes;
        for (std::size_t k = 0; k < std::size(keys); ++k) put16(f, base + 2 * k, keys[k]);
        // The layer number goes in before the check byte, which covers bytes 0 to 30 and so
        // includes it. Bytes 12 to 29 stay 0xFF.
        f[base + 30] = static_cast<std::uint8_t>(L);
        f[base + 31] = flashCheckByte(std::span(f).subspan(base, 31));
    }
    // Configuration block: bytes the host does not own carry calibration data it must keep.
    std::vector<std::uint8_t> cfg(kBankBytes);
    // The cast keeps the low eight bits: byte 7 is 7 * 37 + 11 = 270, stored as 14. Neighbouring
    // bytes differ, so a host that fills or shifts bytes it does not own leaves a visible change.
    for (std::size_t i = 0; i < cfg.size(); ++i) cfg[i] = static_cast<std::uint8_t>(i * 37 + 11);
    cfg[2] = 0x3F;  // snipe DPI+
    cfg[3] = 0x07;  // snipe DPI-
    const std::uint8_t colours[8][3] = {{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF},
                                        {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF},
                                        {0xFF, 0xFF, 0xFF}, {0xFF, 0x80, 0x00}};
    // Each colour slot is eight bytes wide and only its first three are set here: slot 7 starts at
    // 76, and 79 to 83 keep the pattern.
    for (std::size_t s = 0; s < 8; ++s)
        for (std::size_t c = 0; c < 3; ++c) cfg[20 + 8 * s + c] = colours[s][c];
    // Has to follow the edits above, since the check covers bytes 0 to 253. takeIntoUseLocked
    // marks the block valid only with this check and a 1 in byte 255.
    cfg[254] = flashCheckByte(std::span(cfg).first(254));
    cfg[255] = 1;
    std::copy(cfg.begin(), cfg.end(), f.begin() + kConfigAt);
    return f;
}

MouseFirmware::MouseFirmware(MouseFactory factory) : factory_(factory) {
    std::lock_guard g(mutex_);
    factoryResetLocked();
    state_.ResetCount = 0;
}

// Builds the new state aside and moves it in whole, so a field that is not set below falls back to
// the default MouseState gives it. A new field that should outlive a reset must be copied here.
void MouseFirmware::factoryResetLocked() {
    MouseState s;
    s.Mode = factory_.Mode & 3;
    for (std::size_t m = 0; m < 4; ++m)
        s.Modes[m] = ModeState{static_cast<std::uint8_t>(factory_.DPIStages[m] & 7),
                               static_cast<std::uint8_t>(factory_.USBRates[m] & 3),
                               static_cast<std::uint8_t>(factory_.WLRates[m] & 3)};
    s.SensorID = factory_.SensorID;
    s.DPICodes = factory_.DPICodes;
    s.LED = factoryLighting();
    s.Advanced = factoryPower();
    // Counters survive a reset: they describe the emulator's life, not the mouse's settings.
    s.TakeIntoUseCount = state_.TakeIntoUseCount;
    s.ResetCount = state_.ResetCount + 1;
    s.RefusedCommits = state_.RefusedCommits;
    s.RefusedErases = state_.RefusedErases;
    s.Reports = state_.Reports;
    state_ = std::move(s);
    flash_ = factoryFlash();
    fifo_.fill(0xFF);
    // Needs the new state_ and flash_ in place first: it copies from flash_ and writes its results
    // into state_.
    takeIntoUseLocked();
    state_.TakeIntoUseCount--;  // the factory tables are not a host's request
}

// Makes the flash contents current. Invalid tables are copied too and only flagged, so a reader
// must look at LayerValid and ConfigValid. Byte 30 must equal the layer's own index, so layer 1's
// data stored in layer 2's place fails even though its check byte is right.
void MouseFirmware::takeIntoUseLocked() {
    state_.KeyMapInUse.assign(flash_.begin(), flash_.begin() + kKeyMapBytes);
    for (std::size_t L = 0; L < 4; ++L) {
        const std::size_t base = L * kLayerBytes;
        state_.LayerValid[L] = flash_[base + 30] == L &&
                               flash_[base + 31] == flashCheckByte(std::span(flash_).subspan(base, 31));
    }
    state_.ConfigInUse.assign(flash_.begin() + kConfigAt, flash_.begin() + kConfigAt + kBankBytes);
    state_.ConfigValid = state_.ConfigInUse[255] == 1 &&
                         state_.ConfigInUse[254] == flashCheckByte(std::span(state_.ConfigInUse).first(254));
    state_.TakeIntoUseCount++;
}

// Counts the codes before the first 0xFF and ignores what follows: 10 20 FF 30 gives 2. The result
// runs from 0 to 8.
std::uint8_t MouseFirmware::stagesInUseLocked() const {
    std::uint8_t n = 0;
    while (n < state_.DPICodes.size() && state_.DPICodes[n] != 0xFF) ++n;
    return n;
}

MouseFirmware::Report MouseFirmware::statusReportLocked() const {
    Report a(kReportLength, 0);
    a[0] = kReportID;
    a[1] = kStatus;
    a[2] = state_.Mode & 3;
    for (std::size_t m = 0; m < 4; ++m) {
        const ModeState& ms = state_.Modes[m];
        // Stage 2, WLRate 1 and USBRate 3 pack to 0x02 + 0x10 + 0xC0 = 0xD2. handleStatus unpacks
        // the same layout.
        a[4 + m] = static_cast<std::uint8_t>((ms.DPIStage & 7) | (ms.WLRate & 3) << 4 | (ms.USBRate & 3) << 6);
    }
    a[8] = static_cast<std::uint8_t>((state_.LED.Mode & 0x1F) | (state_.LED.Direction & 1) << 5);
    a[10] = static_cast<std::uint8_t>((state_.LED.Brightness & 7) | (state_.LED.Speed & 7) << 4);
    a[11] = state_.LED.Color & 7;
    const Power& p = state_.Advanced;
    a[12] = static_cast<std::uint8_t>((p.WLPrimarySleep & 7) | (p.WLDeepSleep & 7) << 4);
    a[13] = static_cast<std::uint8_t>((p.BLEPrimarySleep & 7) | (p.BLEDeepSleep & 7) << 4);
    a[14] = static_cast<std::uint8_t>((p.SilentAltitude & 3) | (p.UltraLowDelay ? 0x10 : 0) |
                                      (p.UltraLowPower ? 0x20 : 0) | (p.RippleControl ? 0x40 : 0) |
                                      (p.MoveWakeUp ? 0x80 : 0));
    for (std::size_t i = 0; i < 4; ++i) a[28 + i] = static_cast<std::uint8_t>(factory_.DeviceID >> (8 * i));
    return a;
}

void MouseFirmware::onOutputReport(std::span<const std::uint8_t> r, Bus& bus) {
    Report answer;
    bool detach = false;
    {
        std::lock_guard g(mutex_);
        state_.Reports++;
        if (at(r, 0) != kReportID) return;
        switch (at(r, 1)) {
            case kStatus: answer = handleStatus(r); break;
            case kModelInfo: answer = handleModelInfo(r); break;
            case kDPIInfo: answer = handleDPIInfo(r); break;
            case kWriteFIFO: answer = handleWriteFIFO(r); break;
            case kWriteFlash: answer = handleWriteFlash(r); break;
            case kReadFlash: answer = handleReadFlash(r); break;
            case kEraseFlash: answer = handleErase(r); break;
            case kBoot: answer = handleBoot(r, detach); break;
            case kReset: handleReset(r); break;
            default: break;  // unknown commands go unanswered
        }
    }
    // The bus is called outside our lock: a test thread pressing a button takes our lock
    // first and the bus's second, and the emulator calls us with its own lock held.
    if (!answer.empty()) bus.sendInputReport(std::move(answer));
    if (detach) leaveBus(bus);
}

void MouseFirmware::leaveBus(Bus& bus) const { leaveBusAfter(bus, factory_.RebootDelay); }

// The control byte selects what the report writes; a value that matches no branch writes nothing
// and so acts as a plain query. The answer is built after the change, so the host sees the result
// as masked and stored.
MouseFirmware::Report MouseFirmware::handleStatus(std::span<const std::uint8_t> r) {
    const std::uint8_t control = at(r, 2);
    if (control == 0x00) {
        // Byte 3 says which half of the per-mode bytes 4-7 the host writes; the lighting
        // fields are written only when their marker bits are set.
        const std::uint8_t mask = at(r, 3);
        for (std::size_t m = 0; m < 4; ++m) {
            const std::uint8_t b = at(r, 4 + m);
            // One set bit in the low half of the mask writes the stage of all four modes, so the
            // host must also send the current values of modes it does not mean to change.
            if (mask & 0x0F) state_.Modes[m].DPIStage = b & 7;
            if (mask & 0xF0) {
                state_.Modes[m].WLRate = (b >> 4) & 3;
                state_.Modes[m].USBRate = (b >> 6) & 3;
            }
        }
        if ((at(r, 8) & 0xC0) == 0xC0) {
            state_.LED.Mode = at(r, 8) & 0x1F;
            state_.LED.Direction = (at(r, 8) >> 5) & 1;
        }
        if ((at(r, 10) & 0x88) == 0x88) {
            state_.LED.Brightness = at(r, 10) & 7;
            state_.LED.Speed = (at(r, 10) >> 4) & 7;
        }
        if (at(r, 11) & 0x08) state_.LED.Color = at(r, 11) & 7;
    } else if ((control & 0xE0) == 0x20) {
        // Controls 0x20 to 0x3F select a mode by their low two bits: 0x22 gives mode 2.
        state_.Mode = control & 3;
    } else if (control == 0x40) {
        // There are no marker bits here: bytes 12 to 14 replace all the power fields, so a host
        // changing one of them must send the others along.
        Power& p = state_.Advanced;
        p.WLPrimarySleep = at(r, 12) & 7;
        p.WLDeepSleep = (at(r, 12) >> 4) & 7;
        p.BLEPrimarySleep = at(r, 13) & 7;
        p.BLEDeepSleep = (at(r, 13) >> 4) & 7;
        p.SilentAltitude = at(r, 14) & 3;
        p.UltraLowDelay = at(r, 14) & 0x10;
        p.UltraLowPower = at(r, 14) & 0x20;
        p.RippleControl = at(r, 14) & 0x40;
        p.MoveWakeUp = at(r, 14) & 0x80;
    } else if (control == 0x80) {
        takeIntoUseLocked();
    }
    return statusReportLocked();
}

MouseFirmware::Report MouseFirmware::handleModelInfo(std::span<const std::uint8_t> r) {
    Report a = answerTo(r, 2);
    for (std::size_t i = 0; i < 4; ++i) a[14 + i] = static_cast<std::uint8_t>(factory_.FWID >> (24 - 8 * i));
    a[18] = static_cast<std::uint8_t>(factory_.FWVersion >> 8);
    a[19] = static_cast<std::uint8_t>(factory_.FWVersion);
    return a;
}

MouseFirmware::Report MouseFirmware::handleDPIInfo(std::span<const std::uint8_t> r) {
    // Only 0x80 writes, and then all eight codes together; other values just read. New codes count
    // for the DPI button at once, without flash or a take-into-use request, and last until the
    // next write or factory reset.
    if (at(r, 2) == 0x80)
        for (std::size_t s = 0; s < 8; ++s) state_.DPICodes[s] = at(r, 3 + s);
    Report a = answerTo(r, 2);
    a[2] = state_.SensorID;
    for (std::size_t s = 0; s < 8; ++s) a[3 + s] = state_.DPICodes[s];
    return a;
}

MouseFirmware::Report MouseFirmware::handleWriteFIFO(std::span<const std::uint8_t> r) {
    return stageFIFOPiece(r, fifo_, kFIFOPieceMax);
}

// Commits the start of the FIFO. The tests all run before the first byte is copied, so a refused
// commit leaves flash untouched.
MouseFirmware::Report MouseFirmware::handleWriteFlash(std::span<const std::uint8_t> r) {
    const std::size_t address = at(r, 2) | at(r, 3) << 8;
    // A length byte reaches only 255, so 0 stands for a whole bank; the keyboard refuses 0
    // instead.
    const std::size_t length = at(r, 4) == 0 ? kBankBytes : at(r, 4);
    const std::uint16_t checksum = static_cast<std::uint16_t>(at(r, 6) | at(r, 7) << 8);
    // The sum takes separate words, unlike the keyboard's: 01 02 03 04 gives 0xFA21 + 0x0201 +
    // 0x0403 = 0x10025, kept as 0x0025. The range test also protects the loop below, which does
    // not index flash_ once ok is false.
    bool ok = at(r, 5) == kWriteEnable && address + length <= flash_.size() &&
              flashChunkSum(std::span(fifo_).first(length)) == checksum;
    // Flash bits only go from 1 to 0: the target must be erased (rewriting identical data, as
    // a repeated commit does, changes nothing and is accepted).
    for (std::size_t i = 0; ok && i < length; ++i)
        ok = flash_[address + i] == 0xFF || flash_[address + i] == fifo_[i];
    if (ok) std::copy_n(fifo_.begin(), length, flash_.begin() + static_cast<std::ptrdiff_t>(address));
    else state_.RefusedCommits++;
    Report a = answerTo(r, 5);
    a[5] = ok ? 1 : 0;
    return a;
}

MouseFirmware::Report MouseFirmware::handleReadFlash(std::span<const std::uint8_t> r) {
    return readFlashPiece(r, flash_, kReadMax);
}

// Wants the bank number, its complement and the unlock bytes: bank 2 needs 0xFD in byte 3. A
// refused erase is counted and answered with status 0 in byte 4.
MouseFirmware::Report MouseFirmware::handleErase(std::span<const std::uint8_t> r) {
    const std::uint8_t bank = at(r, 2);
    // The cast is needed because ~bank is an int, -3 for bank 2, which no byte could equal.
    const bool ok = bank < kFlashBanks && at(r, 3) == static_cast<std::uint8_t>(~bank) &&
                    at(r, 4) == kUnlock[0] && at(r, 5) == kUnlock[1];
    if (ok) std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(bank * kBankBytes), kBankBytes, 0xFF);
    else state_.RefusedErases++;
    Report a = answerTo(r, 4);
    a[4] = ok ? 1 : 0;
    return a;
}

MouseFirmware::Report MouseFirmware::handleBoot(std::span<const std::uint8_t> r, bool& detach) {
    bool ok = true;
    for (std::size_t i = 0; i < kBootEntry.size(); ++i)
        ok = ok && at(r, 2 + i) == kBootEntry[i];
    Report a = answerTo(r, 2);
    a[2] = ok ? 1 : 0;
    if (ok) state_.BootRequested = true;
    detach = ok;
    return a;
}

// Sends no answer whether or not the unlock bytes match; the host has to ask for the status to see
// the effect.
void MouseFirmware::handleReset(std::span<const std::uint8_t> r) {
    if (at(r, 2) == kUnlock[0] && at(r, 3) == kUnlock[1]) factoryResetLocked();
}

void MouseFirmware::pressDPIButton(Bus& bus) {
    Report report;
    {
        std::lock_guard g(mutex_);
        const std::uint8_t n = stagesInUseLocked();
        ModeState& m = state_.Modes[state_.Mode & 3];
        // Wraps within the codes in use: with four of them stage 3 goes to 0, and a stage of 6
        // written by the host goes to 7 % 4 = 3. With none in use the stage stays, which avoids
        // dividing by zero, and the report still goes out.
        if (n > 0) m.DPIStage = static_cast<std::uint8_t>((m.DPIStage + 1) % n);
        report = statusReportLocked();
    }
    bus.sendInputReport(std::move(report));
}

void MouseFirmware::pressModeButton(Bus& bus) {
    Report report;
    {
        std::lock_guard g(mutex_);
        state_.Mode = static_cast<std::uint8_t>((state_.Mode + 1) & 3);
        report = statusReportLocked();
    }
    bus.sendInputReport(std::move(report));
}

std::vector<std::uint8_t> MouseFirmware::flash() const {
    std::lock_guard g(mutex_);
    return flash_;
}

MouseState MouseFirmware::state() const {
    std::lock_guard g(mutex_);
    return state_;
}

std::vector<std::uint8_t> MouseFirmware::statusReport() const {
    std::lock_guard g(mutex_);
    return statusReportLocked();
}

// Skips the erase rule and the checksum and counts nothing. The tables in use do not show the new
// bytes until a take-into-use request.
void MouseFirmware::pokeFlash(std::size_t address, std::span<const std::uint8_t> bytes) {
    std::lock_guard g(mutex_);
    if (address + bytes.size() > flash_.size()) throw std::out_of_range("pokeFlash beyond the flash");
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + static_cast<std::ptrdiff_t>(address));
}

void MouseFirmware::setDPICodes(const std::array<std::uint8_t, 8>& codes) {
    std::lock_guard g(mutex_);
    state_.DPICodes = codes;
}

WiredMouse makeWiredMouse(const std::string& pathPrefix, MouseFactory factory) {
    WiredMouse m;
    m.firmware = std::make_shared<MouseFirmware>(factory);
    m.pointerFirmware = std::make_shared<SilentFirmware>();
    // Fills in what both interfaces share, so they differ only in path suffix, usage page, usage
    // and interface number.
    auto info = [&](const std::string& suffix, std::uint16_t page, std::uint16_t usage, std::int64_t iface) {
        driver::HidDeviceInfo h;
        h.Path = pathPrefix + suffix;
        h.VendorID = 0x32C2;
        h.ProductID = 0x0024;
        h.Release = factory.FWVersion;
        h.Manufacturer = "TELVIK";
        h.Product = "TELVIK Wired Gaming Mouse";
        h.UsagePage = page;
        h.Usage = usage;
        h.Interface = iface;
        return h;
    };
    m.config = info("/cfg", 0xFF0F, 0x0001, 1);
    m.pointer = info("/ptr", 0x0001, 0x0002, 0);
    return m;
}

PluggedMouse plugWiredMouse(EmulatorBackend& backend, const std::string& pathPrefix, MouseFactory factory) {
    WiredMouse m = makeWiredMouse(pathPrefix, factory);
    PluggedMouse p;
    p.firmware = m.firmware;
    p.config = backend.plug(m.config, m.firmware);
    p.pointer = backend.plug(m.pointer, m.pointerFirmware);
    return p;
}

}  // namespace telvik::sim::mouse
