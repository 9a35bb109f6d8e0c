// Demo mode: the program runs against emulated devices, one of every family this build
// knows (the wired mouse, the wired keyboard, the dongle with its paired wireless mouse),
// so every page can be tried without hardware. Each of them can be upgraded: it restarts
// into its emulated boot loader and comes back running the image written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/bootloader/boot_loader_firmware.hpp"
#include "sim/dongle/dongle_firmware.hpp"
#include "sim/emulator.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"
#include "sim/mouse/mouse_firmware.hpp"

namespace telvik::demo {

// A device as it stands now. A device that restarts with new firmware is a new record with
// new interfaces under the same name.
struct DemoDevice {
    std::string name;    // "mouse0"
    std::string family;  // "mouse", "keyboard", "dongle", "cabled"
    // The mouse model: the wired mouse, or the wireless mouse paired with a dongle.
    std::shared_ptr<sim::mouse::MouseFirmware> mouse;
    std::shared_ptr<sim::keyboard::KeyboardFirmware> keyboard;  // a keyboard's, else null
    std::shared_ptr<sim::dongle::DongleFirmware> dongle;        // a dongle's receiver, else null
    std::vector<std::shared_ptr<sim::VirtualDevice>> interfaces;  // the configuration one first
    std::string bootPath;  // where its boot loader appears
};

// How the next firmware upgrade of a device goes wrong.
struct UpgradeFault {
    enum class Kind {
        None,
        Vanish,           // the boot loader leaves the bus at a commit
        CorruptReadBack,  // one byte reads back wrong
        RefuseCommit,     // a commit is refused (every attempt)
        RefuseBegin,      // the begin that erases the flash is refused
        RefuseStart,      // the start of the new application is refused
        NoReturn,         // the new application never comes up
        Foreign,          // once listed, the boot loader names itself as one no image is for
        Hidden,           // its flash names no model: it is never listed
    };
    Kind kind = Kind::None;
    // Vanish, RefuseCommit: chunks written first; CorruptReadBack: the flash address.
    std::uint32_t at = 0;
};

class DemoDevices {
public:
    // Plugs one device of every family.
    DemoDevices();

    sim::EmulatorBackend& backend() { return backend_; }

    // Plugs a new device of a family ("mouse", "keyboard", "dongle", or "cabled": a wired mouse
    // with the identity of the dongle's wireless mouse) under a new name; the error text otherwise.
    // A mouse may come in a condition that makes it unusable: "denied" (the system refuses to
    // open it), "silent" (it never answers) or "unknownFirmware" (its firmware is in no model).
    std::string add(const std::string& name, const std::string& family, const std::string& condition = {});
    // The device of that name, or null.
    std::shared_ptr<DemoDevice> find(const std::string& name) const;
    // In the order they were first plugged.
    std::vector<std::shared_ptr<DemoDevice>> all() const;

    // Arms a fault for the device's next boot loader, or for the one it sits in now.
    // Empty text on success.
    std::string armUpgradeFault(const std::string& name, UpgradeFault fault);
    // The boot loader the device last restarted into, and its interface (null when it never
    // did or has started the application since).
    std::shared_ptr<sim::bootloader::BootLoaderFirmware> bootLoader(const std::string& name) const;
    std::shared_ptr<sim::VirtualDevice> bootInterface(const std::string& name) const;

private:
    std::shared_ptr<DemoDevice> findLocked(const std::string& name) const;
    void onBootLoader(const std::string& name, const std::shared_ptr<sim::bootloader::BootLoaderFirmware>& fw);
    // The device came back from its boot loader: `update` fills its new record.
    template <class Update>
    void onBack(const std::string& name, Update update);

    sim::EmulatorBackend backend_;
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<DemoDevice>> devices_;  // in plug order
    std::map<std::string, UpgradeFault> pendingFaults_;
    std::map<std::string, std::shared_ptr<sim::bootloader::BootLoaderFirmware>> bootLoaders_;
};

}  // namespace telvik::demo
