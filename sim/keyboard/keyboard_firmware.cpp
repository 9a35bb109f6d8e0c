/*
 * Emulates the keyboard's configuration interface as a command interpreter over 32-byte reports.
 * onOutputReport checks the report ID, picks a handler by the code in byte 1 and sends the
 * handler's answer once the mutex is released. Flash is written in two steps: the host stages
 * bytes in the FIFO, then a commit copies them if its guard byte, range and checksum hold.
 * Lighting fields and streamed LED frames bypass flash and live in state_. Methods ending in
 * Locked, and the handlers, expect mutex_ to be held already, while the test hooks take it
 * themselves.
 */
#include "sim/keyboard/keyboard_firmware.hpp"

#include <algorithm>
#include <stdexcept>

#include "sim/emulator.hpp"
#include "sim/flash_sums.hpp"
#include "sim/mouse/mouse_firmware.hpp"
#include "sim/reboot.hpp"
#include "sim/report_rules.hpp"

namespace telvik::sim::keyboard {
namespace {

// The keyboard's side of the wire, written out here so that a wrong driver constant cannot
// agree with itself.
constexpr std::uint8_t kReportID = 0x0F;
constexpr std::size_t kReportLength = 32;
constexpr std::uint8_t kWriteFlash = 0x10;
constexpr std::uint8_t kWriteFIFO = 0x11;
constexpr std::uint8_t kReadFlash = 0x12;
constexpr std::uint8_t kBoot = 0x1E;
constexpr std::uint8_t kReset = 0x1F;
constexpr std::uint8_t kState = 0x20;
constexpr std::uint8_t kWriteEnable = 0xA7;
constexpr std::uint8_t kUnlock[2] = {0x5C, 0xA3};
constexpr std::uint8_t kBootEntry[4] = {0x5C, 0xA3, 0x42, 0x4C};

constexpr std::size_t kFIFOPieceMax = 28;
constexpr std::size_t kReadMax = 27;
constexpr std::size_t kLayerBytes = 1024;
constexpr std::size_t kPieceBytes = 30;
constexpr std::size_t kPieces = 8;

// The keyboard's commit checksum: overlapping words at offsets 0 to n/2 - 1.
std::uint16_t commitChecksum(std::span<const std::uint8_t> chunk) {
    std::uint16_t sum = 0xFA21;
    // The offset moves by one byte per step, not two, so the words overlap and the highest byte
    // read is at n/2. The bytes 01 02 03 04 give 0xFA21 + 0x0201 + 0x0302 = 0xFF24.
    for (std::size_t i = 0; i < chunk.size() / 2; ++i) sum = static_cast<std::uint16_t>(sum + (chunk[i] | chunk[i + 1] << 8));
    return sum;
}

// Works in int so that stepping 0 down gives -1 and clamps to 0; in eight bits it would wrap to
// 255.
std::uint8_t step(std::uint8_t v, int by, std::uint8_t max) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v) + by, 0, static_cast<int>(max)));
}

}  // namespace

std::vector<std::uint8_t> factoryFlash() {
    std::vector<std::uint8_t> f(kFlashBytes, 0xFF);
    // Every layer starts as the plain key map: key k types the usage 0x04 + k.
    for (std::size_t L = 0; L < kLayers; ++L) {
        const std::size_t base = L * kLayerBytes;
        for (std::size_t k = 0; k < kKeys; ++k) {
            f[base + 2 * k] = static_cast<std::uint8_t>(0x04 + k);
            f[base + 2 * k + 1] = 0x00;
        }
        // The check bytes come after the keys because each covers one finished 16-byte row. 120
        // keys of two bytes make 240 bytes, so there are 15 rows, with their checks at 240 to 254.
        // layerValid repeats this calculation.
        for (std::size_t r = 0; r < 15; ++r) f[base + 240 + r] = flashCheckByte(std::span(f).subspan(base + 16 * r, 16));
        f[base + 255] = 0xA5;
    }
    return f;
}

KeyboardFirmware::KeyboardFirmware(KeyboardFactory factory) : factory_(factory) {
    std::lock_guard g(mutex_);
    factoryResetLocked();
    state_.ResetCount = 0;
}

// Restores lighting, flash and FIFO and drops a half-built frame. LastFrame, BootRequested, the
// other counters and any refusals still pending stay as they were.
void KeyboardFirmware::factoryResetLocked() {
    state_.LED = factory_.LED;
    state_.ResetCount++;
    flash_ = factoryFlash();
    fifo_.fill(0xFF);
    nextPiece_ = 0;
}

KeyboardFirmware::Report KeyboardFirmware::stateReportLocked() const {
    Report a(kReportLength, 0);
    a[0] = kReportID;
    a[1] = kState;
    // The marker bits that handleState looks for stay clear in the answer. Mode 2 with direction 1
    // packs to 0x22.
    a[8] = static_cast<std::uint8_t>((state_.LED.Mode & 0x1F) | (state_.LED.Direction & 1) << 5);
    a[10] = static_cast<std::uint8_t>((state_.LED.Brightness & 7) | (state_.LED.Speed & 7) << 4);
    a[11] = state_.LED.Color & 7;
    for (std::size_t i = 0; i < 4; ++i) a[14 + i] = static_cast<std::uint8_t>(factory_.FWID >> (8 * i));
    a[18] = static_cast<std::uint8_t>(factory_.FWVersion >> 8);
    a[19] = static_cast<std::uint8_t>(factory_.FWVersion);
    return a;
}

void KeyboardFirmware::onOutputReport(std::span<const std::uint8_t> r, Bus& bus) {
    Report answer;
    bool detach = false;
    {
        std::lock_guard g(mutex_);
        state_.Reports++;
        if (at(r, 0) != kReportID) return;
        const std::uint8_t code = at(r, 1);
        switch (code) {
            case kState: answer = handleState(r); break;
            case kWriteFIFO: answer = handleWriteFIFO(r); break;
            case kWriteFlash: answer = handleWriteFlash(r); break;
            case kReadFlash: answer = handleReadFlash(r); break;
            case kBoot: answer = handleBoot(r, detach); break;
            case kReset: handleReset(r); break;
            default:
                if ((code & 0xF8) == 0x30) handleLEDPiece(r);
                break;  // unknown commands go unanswered
        }
    }
    // The bus is called outside our lock: a test thread pressing a key takes our lock first
    // and the bus's second, and the emulator calls us with its own lock held.
    if (!answer.empty()) bus.sendInputReport(std::move(answer));
    // Leaving comes last so that the boot acknowledgement is queued while the keyboard is still on
    // the bus.
    if (detach) leaveBusAfter(bus, factory_.RebootDelay);
}

// Serves as both query and write: with no marker bits set nothing changes, and the answer shows
// the state after any write. Byte 8 = 0xE5 carries both of its markers and sets mode 5, direction
// 1.
KeyboardFirmware::Report KeyboardFirmware::handleState(std::span<const std::uint8_t> r) {
    // Each group of lighting fields is written only when its marker bits are set.
    if ((at(r, 8) & 0xC0) == 0xC0) {
        state_.LED.Mode = at(r, 8) & 0x1F;
        state_.LED.Direction = (at(r, 8) >> 5) & 1;
    }
    if ((at(r, 10) & 0x88) == 0x88) {
        state_.LED.Brightness = at(r, 10) & 7;
        state_.LED.Speed = (at(r, 10) >> 4) & 7;
    }
    if (at(r, 11) & 0x08) state_.LED.Color = at(r, 11) & 7;
    return stateReportLocked();
}

KeyboardFirmware::Report KeyboardFirmware::handleWriteFIFO(std::span<const std::uint8_t> r) {
    return stageFIFOPiece(r, fifo_, kFIFOPieceMax);
}

// Commits the first length bytes of the FIFO. The length tests stand before the checksum because
// first(length) needs a length that fits the FIFO. A length of 0 is refused, and a refused commit
// leaves flash as it was but is still answered.
KeyboardFirmware::Report KeyboardFirmware::handleWriteFlash(std::span<const std::uint8_t> r) {
    const std::size_t address = at(r, 2) | at(r, 3) << 8;
    const std::size_t length = at(r, 4);
    const std::uint16_t checksum = static_cast<std::uint16_t>(at(r, 6) | at(r, 7) << 8);
    bool ok = at(r, 5) == kWriteEnable && length > 0 && length <= fifo_.size() &&
              address + length <= flash_.size() && commitChecksum(std::span(fifo_).first(length)) == checksum;
    // A pending refusal is used up by each commit, even one that would have failed anyway.
    if (refuseCommits_ > 0) {
        --refuseCommits_;
        ok = false;
    }
    // The keyboard writes its flash without an erase.
    if (ok) std::copy_n(fifo_.begin(), length, flash_.begin() + static_cast<std::ptrdiff_t>(address));
    ok ? state_.Commits++ : state_.RefusedCommits++;
    Report a = answerTo(r, 5);
    a[5] = ok ? 1 : 0;
    return a;
}

KeyboardFirmware::Report KeyboardFirmware::handleReadFlash(std::span<const std::uint8_t> r) {
    return readFlashPiece(r, flash_, kReadMax);
}

// All four entry bytes must match; otherwise the answer carries status 0 and the keyboard stays on
// the bus. The handler only raises detach, because onOutputReport has to send the answer first.
KeyboardFirmware::Report KeyboardFirmware::handleBoot(std::span<const std::uint8_t> r, bool& detach) {
    bool ok = true;
    for (std::size_t i = 0; i < 4; ++i) ok = ok && at(r, 2 + i) == kBootEntry[i];
    Report a = answerTo(r, 2);
    a[2] = ok ? 1 : 0;
    if (ok) state_.BootRequested = true;
    detach = ok;
    return a;
}

void KeyboardFirmware::handleReset(std::span<const std::uint8_t> r) {
    if (at(r, 2) == kUnlock[0] && at(r, 3) == kUnlock[1]) factoryResetLocked();
}

void KeyboardFirmware::handleLEDPiece(std::span<const std::uint8_t> r) {
    // A frame is shown when its eight pieces arrived in order; piece 0 always begins a new
    // frame and a piece out of order drops the one being built.
    const std::size_t piece = at(r, 1) & 7;
    // This must come before the order test, so that piece 0 is accepted even in the middle of a
    // frame. After pieces 0, 1, 3 the frame is dropped, and later pieces are ignored until the
    // next 0.
    if (piece == 0) nextPiece_ = 0;
    if (piece != nextPiece_) {
        nextPiece_ = 0;
        return;
    }
    for (std::size_t i = 0; i < kPieceBytes; ++i) building_[kPieceBytes * piece + i] = at(r, 2 + i);
    if (++nextPiece_ < kPieces) return;
    nextPiece_ = 0;
    state_.LastFrame.assign(building_.begin(), building_.end());
    state_.Frames++;
}

void KeyboardFirmware::pressLightingKey(LightingKey key, Bus& bus) {
    Report report;
    {
        std::lock_guard g(mutex_);
        Lighting& led = state_.LED;
        switch (key) {
            case LightingKey::NextEffect:
                // Effects wrap: with 18 of them 17 goes to 0, and the streaming mode 31 goes to 32
                // % 18 = 14. A count of 0 selects mode 0, since the remainder would divide by
                // zero.
                led.Mode = static_cast<std::uint8_t>(factory_.EffectCount ? (led.Mode + 1) % factory_.EffectCount : 0);
                break;
            case LightingKey::BrightnessUp: led.Brightness = step(led.Brightness, 1, 7); break;
            case LightingKey::BrightnessDown: led.Brightness = step(led.Brightness, -1, 7); break;
            case LightingKey::SpeedUp: led.Speed = step(led.Speed, 1, 7); break;
            case LightingKey::SpeedDown: led.Speed = step(led.Speed, -1, 7); break;
            case LightingKey::NextColor: led.Color = static_cast<std::uint8_t>((led.Color + 1) & 7); break;
            case LightingKey::Direction: led.Direction ^= 1; break;
        }
        report = stateReportLocked();
    }
    bus.sendInputReport(std::move(report));
}

std::vector<std::uint8_t> KeyboardFirmware::flash() const {
    std::lock_guard g(mutex_);
    return flash_;
}

KeyboardState KeyboardFirmware::state() const {
    std::lock_guard g(mutex_);
    return state_;
}

std::vector<std::uint8_t> KeyboardFirmware::stateReport() const {
    std::lock_guard g(mutex_);
    return stateReportLocked();
}

// Slots are two bytes, low byte first. Layer 1, key 2 sits at 1024 + 4 = 1028 and holds 0x0006 in
// the factory map.
std::uint16_t KeyboardFirmware::keySlot(std::size_t layer, std::size_t key) const {
    if (layer >= kLayers || key >= kKeys) throw std::out_of_range("keySlot beyond the key map");
    std::lock_guard g(mutex_);
    const std::size_t i = layer * kLayerBytes + 2 * key;
    return static_cast<std::uint16_t>(flash_[i] | flash_[i + 1] << 8);
}

// Judges flash as it stands now. Commits do not look at the layer structure, so a half-written
// layer shows up here. A layer number out of range gives false, where keySlot throws.
bool KeyboardFirmware::layerValid(std::size_t layer) const {
    if (layer >= kLayers) return false;
    std::lock_guard g(mutex_);
    const std::size_t base = layer * kLayerBytes;
    for (std::size_t r = 0; r < 15; ++r)
        if (flash_[base + 240 + r] != flashCheckByte(std::span(flash_).subspan(base + 16 * r, 16))) return false;
    return flash_[base + 255] == 0xA5;
}

// Replaces a count still pending instead of adding to it, so 0 ends the refusals.
void KeyboardFirmware::refuseCommits(int n) {
    std::lock_guard g(mutex_);
    refuseCommits_ = n;
}

void KeyboardFirmware::pokeFlash(std::size_t address, std::span<const std::uint8_t> bytes) {
    std::lock_guard g(mutex_);
    // Subtracting after the first test keeps a huge address or size from wrapping round, as a
    // plain sum could.
    if (address > flash_.size() || bytes.size() > flash_.size() - address)
        throw std::out_of_range("pokeFlash beyond the flash");
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + static_cast<std::ptrdiff_t>(address));
}

WiredKeyboard makeWiredKeyboard(const std::string& pathPrefix, KeyboardFactory factory) {
    WiredKeyboard k{std::make_shared<KeyboardFirmware>(factory),
                    hidInfo(pathPrefix + "/cfg", 0x32C2, 0x0015, 0xFF0F, 0x0001, 1),
                    std::make_shared<mouse::SilentFirmware>(),
                    hidInfo(pathPrefix + "/kbd", 0x32C2, 0x0015, 0x0001, 0x0006, 0)};
    for (driver::HidDeviceInfo* h : {&k.config, &k.typing}) {
        h->Release = factory.FWVersion;
        h->Manufacturer = "TELVIK";
        h->Product = "TELVIK Wired Gaming Keyboard";
    }
    return k;
}

// The firmware returned is the same object handed to the backend, so the test hooks act on the
// plugged keyboard.
PluggedKeyboard plugWiredKeyboard(EmulatorBackend& backend, const std::string& pathPrefix, KeyboardFactory factory) {
    WiredKeyboard k = makeWiredKeyboard(pathPrefix, factory);
    return PluggedKeyboard{k.firmware, backend.plug(k.config, k.firmware), backend.plug(k.typing, k.typingFirmware)};
}

}  // namespace telvik::sim::keyboard
