// The emulated wired keyboard: its configuration interface's firmware. It keeps a flash of
// 4352 bytes (the 4096-byte key map of four layers of 120 key slots, then the 256-byte custom
// lighting block at 0x1000) written through a 128-byte staging FIFO, its lighting effect,
// and the live LED frame the host streams in eight pieces. Flash commands demand the guard
// values; the keyboard erases nothing, and a commit whose checksum (its own half-chunk rule)
// or write-enable byte is wrong is refused with status 0.
//
// Test hooks: pressLightingKey() (the keyboard changes its effect and sends its state report
// on its own), flash(), state(), keySlot(), layerValid(), refuseCommits(), pokeFlash().
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "driver/records.hpp"
#include "sim/firmware.hpp"

namespace telvik::sim {
class EmulatorBackend;
class VirtualDevice;
}  // namespace telvik::sim

namespace telvik::sim::keyboard {

inline constexpr std::size_t kKeyMapBytes = 4096;
inline constexpr std::size_t kCustomLEAt = 0x1000;
inline constexpr std::size_t kCustomLEBytes = 256;
inline constexpr std::size_t kFlashBytes = kKeyMapBytes + kCustomLEBytes;
inline constexpr std::size_t kLayers = 4;
inline constexpr std::size_t kKeys = 120;
inline constexpr std::size_t kFrameBytes = 240;

struct Lighting {
    std::uint8_t Mode = 0;       // 5 bits; 31 shows the streamed frames
    std::uint8_t Direction = 0;  // 1 bit
    std::uint8_t Brightness = 0; // 3 bits each
    std::uint8_t Speed = 0;
    std::uint8_t Color = 0;
    bool operator==(const Lighting&) const = default;
};

// What the keyboard holds when it leaves the factory (and after a reset), and who it is.
struct KeyboardFactory {
    std::uint32_t FWID = 0x00960025;
    std::uint16_t FWVersion = 0x0902;
    Lighting LED{2, 0, 4, 2, 0};
    // Built-in effects the effect key steps through (0 to EffectCount - 1).
    std::uint8_t EffectCount = 18;
    // How long the keyboard takes to leave the bus after acknowledging the boot command (0:
    // at once; the emulator keeps the acknowledgement readable).
    std::chrono::milliseconds RebootDelay{0};
};

// The keys on the keyboard that change the lighting without the host.
enum class LightingKey { NextEffect, BrightnessUp, BrightnessDown, SpeedUp, SpeedDown, NextColor, Direction };

// A snapshot of everything the keyboard holds besides its flash.
struct KeyboardState {
    Lighting LED;
    // The last complete frame of eight pieces 0x30 to 0x37 sent in order (empty before the
    // first), and how many complete frames arrived.
    std::vector<std::uint8_t> LastFrame;
    std::uint64_t Frames = 0;
    std::uint32_t Commits = 0;
    std::uint32_t RefusedCommits = 0;
    std::uint32_t ResetCount = 0;
    bool BootRequested = false;
    // Output reports the firmware received.
    std::uint64_t Reports = 0;
};

class KeyboardFirmware final : public Firmware {
public:
    explicit KeyboardFirmware(KeyboardFactory factory = {});

    void onOutputReport(std::span<const std::uint8_t> report, Bus& bus) override;

    // A lighting key pressed on the keyboard: the effect changes and the keyboard sends its
    // state report.
    void pressLightingKey(LightingKey key, Bus& bus);

    std::vector<std::uint8_t> flash() const;
    KeyboardState state() const;
    // The state report the keyboard would send now.
    std::vector<std::uint8_t> stateReport() const;
    const KeyboardFactory& factory() const { return factory_; }
    // The 16-bit function code in flash of key `key` on layer `layer`.
    std::uint16_t keySlot(std::size_t layer, std::size_t key) const;
    // The layer's 15 row check bytes and its marker are right.
    bool layerValid(std::size_t layer) const;

    // The next n commits are refused (status 0) whatever they carry, as by a flash fault.
    void refuseCommits(int n);
    // Replaces flash bytes directly (a corrupted block, a written colour block).
    void pokeFlash(std::size_t address, std::span<const std::uint8_t> bytes);

private:
    using Report = std::vector<std::uint8_t>;
    // Each handler runs with mutex_ held and returns the answer (empty: none).
    Report handleState(std::span<const std::uint8_t> r);
    Report handleWriteFIFO(std::span<const std::uint8_t> r);
    Report handleWriteFlash(std::span<const std::uint8_t> r);
    Report handleReadFlash(std::span<const std::uint8_t> r);
    Report handleBoot(std::span<const std::uint8_t> r, bool& detach);
    void handleReset(std::span<const std::uint8_t> r);
    void handleLEDPiece(std::span<const std::uint8_t> r);

    void factoryResetLocked();
    Report stateReportLocked() const;

    const KeyboardFactory factory_;
    mutable std::mutex mutex_;
    KeyboardState state_;
    std::vector<std::uint8_t> flash_;
    std::array<std::uint8_t, 128> fifo_{};
    std::array<std::uint8_t, kFrameBytes> building_{};
    std::size_t nextPiece_ = 0;  // the piece the frame being built expects
    int refuseCommits_ = 0;
};

// The factory key map the emulated keyboard ships with (every layer valid) followed by a
// custom lighting block that was never written (0xFF).
std::vector<std::uint8_t> factoryFlash();

// A wired keyboard ready to plug into the emulator: the configuration interface (vendor
// 0x32C2, product 0x0015, usage page 0xFF0F, usage 1) with its firmware, and the typing
// interface of the same device (usage page 1, usage 6) which the driver must not claim.
struct WiredKeyboard {
    std::shared_ptr<KeyboardFirmware> firmware;
    driver::HidDeviceInfo config;
    std::shared_ptr<Firmware> typingFirmware;
    driver::HidDeviceInfo typing;
};

// pathPrefix names the device; the interfaces are pathPrefix + "/cfg" and + "/kbd".
WiredKeyboard makeWiredKeyboard(const std::string& pathPrefix = "sim/kb0", KeyboardFactory factory = {});

// Both interfaces of a new wired keyboard plugged into an emulator backend.
struct PluggedKeyboard {
    std::shared_ptr<KeyboardFirmware> firmware;
    std::shared_ptr<VirtualDevice> config;  // what the keyboard driver opens
    std::shared_ptr<VirtualDevice> typing;
};
PluggedKeyboard plugWiredKeyboard(EmulatorBackend& backend, const std::string& pathPrefix = "sim/kb0",
                                  KeyboardFactory factory = {});

}  // namespace telvik::sim::keyboard

namespace telvik::sim {
using keyboard::makeWiredKeyboard;
using keyboard::plugWiredKeyboard;
using keyboard::PluggedKeyboard;
using keyboard::WiredKeyboard;
}  // namespace telvik::sim
