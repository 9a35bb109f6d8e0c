// Demo mode: the program runs against emulated devices, one of every family this build
// knows (the wired mouse and the wired keyboard), so every page can be tried without
// hardware.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/emulator.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"
#include "sim/mouse/mouse_firmware.hpp"

namespace telvik::demo {

struct DemoDevice {
    std::string name;    // "mouse0"
    std::string family;  // "mouse", "keyboard"
    std::shared_ptr<sim::mouse::MouseFirmware> mouse;           // a mouse's, else null
    std::shared_ptr<sim::keyboard::KeyboardFirmware> keyboard;  // a keyboard's, else null
    std::vector<std::shared_ptr<sim::VirtualDevice>> interfaces;  // the configuration one first
};

class DemoDevices {
public:
    // Plugs one device of every family.
    DemoDevices();

    sim::EmulatorBackend& backend() { return backend_; }

    // Plugs a new device of a family ("mouse", "keyboard") under a new name; the error text otherwise.
    std::string add(const std::string& name, const std::string& family);
    // The device of that name, or null.
    std::shared_ptr<DemoDevice> find(const std::string& name) const;
    // In the order they were first plugged.
    std::vector<std::shared_ptr<DemoDevice>> all() const;

private:
    std::shared_ptr<DemoDevice> findLocked(const std::string& name) const;

    sim::EmulatorBackend backend_;
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<DemoDevice>> devices_;  // in plug order
};

}  // namespace telvik::demo
