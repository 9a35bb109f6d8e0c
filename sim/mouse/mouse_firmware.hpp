// The emulated wired mouse: its configuration interface's firmware. It keeps four onboard
// modes (DPI stage and report rates each), a DPI table of 8 register codes with the sensor id,
// lighting, advanced power and sensor settings, and a flash of 17 banks of 256 bytes (the
// 4096-byte key map, then the 256-byte configuration block) written through a 256-byte
// staging FIFO. Flash commands demand the guard values; a bank must be erased before it is
// written; a commit whose checksum or write-enable byte is wrong is refused with status 0.
// The "take flash into use" control copies the flash into the tables the mouse runs on.
//
// Test hooks: pressDPIButton() (the mouse steps the active mode's DPI stage and sends its
// status report on its own), flash() and state().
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

namespace telvik::sim::mouse {

inline constexpr std::size_t kFlashBanks = 17;
inline constexpr std::size_t kBankBytes = 256;
inline constexpr std::size_t kFlashBytes = kFlashBanks * kBankBytes;
inline constexpr std::size_t kKeyMapBytes = 4096;
inline constexpr std::size_t kConfigAt = 0x1000;

// What the mouse holds when it leaves the factory (and after a reset).
struct MouseFactory {
    std::uint32_t FWID = 0x00710012;
    std::uint16_t FWVersion = 0x0102;
    std::uint32_t DeviceID = 0x5A1C3E07;
    std::uint8_t SensorID = 3;
    // Register codes of the 8 stages (those of its sensor's 800 to 2000 DPI steps); 0xFF marks
    // a stage that is not in use.
    std::array<std::uint8_t, 8> DPICodes = {0x15, 0x1A, 0x20, 0x2A, 0x35, 0xFF, 0xFF, 0xFF};
    std::array<std::uint8_t, 4> DPIStages = {1, 1, 1, 1};  // stage of each mode
    std::array<std::uint8_t, 4> USBRates = {3, 3, 3, 3};
    std::array<std::uint8_t, 4> WLRates = {1, 1, 1, 1};
    std::uint8_t Mode = 0;
    // How long the mouse takes to leave the bus after acknowledging the boot command (0: at
    // once; the emulator keeps the acknowledgement readable).
    std::chrono::milliseconds RebootDelay{0};
};

struct ModeState {
    std::uint8_t DPIStage = 0;
    std::uint8_t USBRate = 0;
    std::uint8_t WLRate = 0;
    bool operator==(const ModeState&) const = default;
};

struct Lighting {
    std::uint8_t Mode = 0;       // 5 bits
    std::uint8_t Direction = 0;  // 1 bit
    std::uint8_t Brightness = 0;
    std::uint8_t Speed = 0;
    std::uint8_t Color = 0;
    bool operator==(const Lighting&) const = default;
};

struct Power {
    std::uint8_t WLPrimarySleep = 0;
    std::uint8_t WLDeepSleep = 0;
    std::uint8_t BLEPrimarySleep = 0;
    std::uint8_t BLEDeepSleep = 0;
    std::uint8_t SilentAltitude = 0;
    bool UltraLowDelay = false;
    bool UltraLowPower = false;
    bool RippleControl = false;
    bool MoveWakeUp = false;
    bool operator==(const Power&) const = default;
};

// A snapshot of everything the mouse holds besides its flash.
struct MouseState {
    std::uint8_t Mode = 0;
    std::array<ModeState, 4> Modes{};
    std::uint8_t SensorID = 0;
    std::array<std::uint8_t, 8> DPICodes{};
    Lighting LED;
    Power Advanced;
    // The key map and configuration block the mouse runs on: the flash as it was at the last
    // "take flash into use" (or at the factory).
    std::vector<std::uint8_t> KeyMapInUse;
    std::vector<std::uint8_t> ConfigInUse;
    // Per layer: its layer number and check byte were right when it was taken into use.
    std::array<bool, 4> LayerValid{};
    bool ConfigValid = false;
    std::uint32_t TakeIntoUseCount = 0;
    std::uint32_t ResetCount = 0;
    std::uint32_t RefusedCommits = 0;
    std::uint32_t RefusedErases = 0;
    bool BootRequested = false;
    // Output reports the firmware received.
    std::uint64_t Reports = 0;
};

class MouseFirmware final : public Firmware {
public:
    explicit MouseFirmware(MouseFactory factory = {});

    void onOutputReport(std::span<const std::uint8_t> report, Bus& bus) override;

    // The DPI button: the active mode moves to its next stage in use (after the last one,
    // back to the first), and the mouse sends its status report.
    void pressDPIButton(Bus& bus);
    // The mode switch on the mouse's underside.
    void pressModeButton(Bus& bus);

    std::vector<std::uint8_t> flash() const;
    MouseState state() const;
    // The status report the mouse would send now.
    std::vector<std::uint8_t> statusReport() const;
    const MouseFactory& factory() const { return factory_; }

    // For tests that need the flash in a given state (a configuration block with colours, a
    // corrupted layer): replaces bytes without erase rules.
    void pokeFlash(std::size_t address, std::span<const std::uint8_t> bytes);
    // Replaces the DPI table as if written by a host.
    void setDPICodes(const std::array<std::uint8_t, 8>& codes);

private:
    using Report = std::vector<std::uint8_t>;
    // Each handler runs with mutex_ held and returns the answer (empty: none).
    Report handleStatus(std::span<const std::uint8_t> r);
    Report handleModelInfo(std::span<const std::uint8_t> r);
    Report handleDPIInfo(std::span<const std::uint8_t> r);
    Report handleWriteFIFO(std::span<const std::uint8_t> r);
    Report handleWriteFlash(std::span<const std::uint8_t> r);
    Report handleReadFlash(std::span<const std::uint8_t> r);
    Report handleErase(std::span<const std::uint8_t> r);
    Report handleBoot(std::span<const std::uint8_t> r, bool& detach);
    void handleReset(std::span<const std::uint8_t> r);
    void leaveBus(Bus& bus) const;

    void factoryResetLocked();
    void takeIntoUseLocked();
    Report statusReportLocked() const;
    std::uint8_t stagesInUseLocked() const;

    const MouseFactory factory_;
    mutable std::mutex mutex_;
    MouseState state_;
    std::vector<std::uint8_t> flash_;
    std::array<std::uint8_t, kBankBytes> fifo_{};
};

// An interface of the mouse that carries no configuration commands (the pointer reports);
// it ignores whatever the host writes.
class SilentFirmware final : public Firmware {
public:
    void onOutputReport(std::span<const std::uint8_t>, Bus&) override {}
};

// The factory key map and configuration block the emulated mouse ships with.
std::vector<std::uint8_t> factoryFlash();

// A wired mouse ready to plug into the emulator: the configuration interface (vendor 0x32C2,
// product 0x0024, usage page 0xFF0F, usage 1) with its firmware, and the pointer interface
// of the same device (usage page 1, usage 2) which the driver must not claim.
struct WiredMouse {
    std::shared_ptr<MouseFirmware> firmware;
    driver::HidDeviceInfo config;
    std::shared_ptr<Firmware> pointerFirmware;
    driver::HidDeviceInfo pointer;
};

// pathPrefix names the device; the interfaces are pathPrefix + "/cfg" and + "/ptr".
WiredMouse makeWiredMouse(const std::string& pathPrefix = "sim/mouse0", MouseFactory factory = {});

// Both interfaces of a new wired mouse plugged into an emulator backend.
struct PluggedMouse {
    std::shared_ptr<MouseFirmware> firmware;
    std::shared_ptr<VirtualDevice> config;   // what the mouse driver opens
    std::shared_ptr<VirtualDevice> pointer;
};
PluggedMouse plugWiredMouse(EmulatorBackend& backend, const std::string& pathPrefix = "sim/mouse0",
                            MouseFactory factory = {});

}  // namespace telvik::sim::mouse

namespace telvik::sim {
using mouse::makeWiredMouse;
using mouse::plugWiredMouse;
using mouse::PluggedMouse;
using mouse::WiredMouse;
}  // namespace telvik::sim
