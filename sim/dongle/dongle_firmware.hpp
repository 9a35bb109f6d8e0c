// The emulated wireless dongle: the USB receiver's configuration interface. It answers its own
// commands (identity, link state of its paired mouse and keyboard, their identities, the
// switch to its boot loader) and relays the mouse's commands over an emulated radio link to a
// paired wireless mouse, which is the mouse emulator's firmware model: a relay is the mouse's
// command with its code raised by 0x40 in a 16-byte request; the mouse's answer comes back as
// a 32-byte input report under the raised code. The mouse's own status reports arrive as
// mouse state reports (0x60). A change of the mouse's or the keyboard's link (in range,
// charging, battery) sends a link report (0x20).
//
// The paired keyboard is only a link state and an identity here.
//
// Test hooks: the radio link (latency, range, lost frames), the peers' link state,
// mouseRadio() (the bus the mouse speaks on: press its buttons with it), state(). The
// interface's own faults (dropped, late, corrupt answers ...) are those of the emulator's
// VirtualDevice; with no radio latency they apply to relayed answers too.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/records.hpp"
#include "sim/dongle/radio_link.hpp"
#include "sim/firmware.hpp"
#include "sim/mouse/mouse_firmware.hpp"

namespace telvik::sim {
class EmulatorBackend;
class VirtualDevice;
}  // namespace telvik::sim

namespace telvik::sim::dongle {

// Link state of one paired peer as the dongle reports it.
struct PeerLink {
    bool Online = false;
    bool Charge = false;
    std::uint8_t Battery = 0;  // percent, 7 bits
    bool operator==(const PeerLink&) const = default;
};

// What the dongle holds when it leaves the factory.
struct DongleFactory {
    std::uint32_t FWID = 0x01660003;
    std::uint16_t FWVersion = 0x0602;
    // The paired keyboard (DeviceID 0: none paired).
    std::uint32_t KBDeviceID = 0x4B0D2291;
    std::uint32_t KBFWID = 0x00960025;
    std::uint16_t KBFWVersion = 0x0902;
    PeerLink KB{true, false, 50};
    // The paired mouse's battery (its Online is whether it is in range).
    bool MouseCharge = false;
    std::uint8_t MouseBattery = 74;
    // How long the dongle takes to leave the bus after acknowledging the boot command (0: at
    // once; the emulator keeps the acknowledgement readable).
    std::chrono::milliseconds RebootDelay{0};
};

// The wireless mouse the dongle is paired with by default: its own identity and a sensor of
// the receiver's table (16), with its 800 to 3200 DPI steps in use.
mouse::MouseFactory wirelessMouseFactory();

struct DongleState {
    PeerLink Mouse;
    PeerLink KB;
    std::uint64_t Reports = 0;          // output reports received
    std::uint64_t RelayedRequests = 0;  // requests sent toward the mouse (lost ones too)
    std::uint64_t RelayedReports = 0;   // mouse answers and reports passed to the host
    std::uint64_t LinkReports = 0;      // unsolicited link reports sent
    bool BootRequested = false;
};

class DongleFirmware final : public Firmware {
public:
    // mouse: the paired wireless mouse, or null when none is paired.
    explicit DongleFirmware(DongleFactory factory = {}, std::shared_ptr<mouse::MouseFirmware> mouse = nullptr);

    void onOutputReport(std::span<const std::uint8_t> report, Bus& bus) override;

    // Where unsolicited reports go. plugDongle() attaches the interface; otherwise the first
    // output report on an emulated interface does.
    void attach(std::weak_ptr<Bus> host);

    const std::shared_ptr<mouse::MouseFirmware>& mouse() const { return mouse_; }
    // The mouse's side of the radio: what it sends here crosses to the dongle.
    Bus& mouseRadio() { return mouseRadio_; }
    RadioLink& radio() { return radio_; }

    // The mouse leaves or comes back into range (only a paired mouse comes online).
    void setMouseInRange(bool inRange);
    void setMouseBattery(std::uint8_t percent, bool charging);
    void setKeyboardLink(PeerLink link);

    DongleState state() const;
    // The link report the dongle would send now.
    std::vector<std::uint8_t> linkReport() const;

private:
    using Report = std::vector<std::uint8_t>;
    class MouseRadio final : public Bus {
    public:
        explicit MouseRadio(DongleFirmware& dongle) : dongle_(dongle) {}
        void sendInputReport(std::vector<std::uint8_t> report) override;
        void detach() override {}  // the dongle never relays the mouse's boot command

    private:
        DongleFirmware& dongle_;
    };

    Report handleOwn(std::span<const std::uint8_t> r, bool& reboot);
    // Sends the relay toward the mouse; its answer, if any, comes back through mouseRadio().
    void relay(std::span<const std::uint8_t> r);
    void fromMouse(Report report);
    void toHost(Report report);
    // Changes the link state under the lock and sends a link report if anything changed.
    template <class Change>
    void changeLink(Change change);
    Report linkReportLocked() const;

    const DongleFactory factory_;
    const std::shared_ptr<mouse::MouseFirmware> mouse_;
    MouseRadio mouseRadio_{*this};
    mutable std::mutex mutex_;
    DongleState state_;
    std::weak_ptr<Bus> host_;
    // Last: its thread stops before anything it may call into is gone.
    RadioLink radio_;
};

// A dongle ready to plug into the emulator: its configuration interface (vendor 0x32C2,
// product 0x0027, usage page 0xFF0F, usage 1) and the pointer interface of the same receiver
// (usage page 1, usage 2), which the driver must not claim.
struct PluggedDongle {
    std::shared_ptr<DongleFirmware> firmware;
    std::shared_ptr<mouse::MouseFirmware> mouse;  // null when none is paired
    std::shared_ptr<VirtualDevice> config;        // what the dongle driver opens
    std::shared_ptr<VirtualDevice> pointer;
};

// pathPrefix names the receiver; the interfaces are pathPrefix + "/cfg" and + "/ptr". A null
// mouse factory plugs a dongle with no mouse paired.
PluggedDongle plugDongle(EmulatorBackend& backend, const std::string& pathPrefix = "sim/dongle0",
                         DongleFactory factory = {},
                         std::optional<mouse::MouseFactory> mouse = wirelessMouseFactory());
// The same with a mouse that is already paired (the receiver restarted; the mouse did not).
PluggedDongle plugDongle(EmulatorBackend& backend, const std::string& pathPrefix, DongleFactory factory,
                         std::shared_ptr<mouse::MouseFirmware> mouse);

}  // namespace telvik::sim::dongle

namespace telvik::sim {
using dongle::DongleFirmware;
using dongle::plugDongle;
using dongle::PluggedDongle;
}  // namespace telvik::sim
