/*
 * Owns the emulated devices and an optional control channel built over them, both held in a
 * private struct so that the header needs no emulator types.
 */
#include "demo/demo_mode.hpp"

#include "demo/control_channel.hpp"
#include "demo/demo_devices.hpp"

namespace telvik::demo {

struct DemoMode::Parts {
    // Declared before control, so it is destroyed after the channel that was built on it.
    DemoDevices devices;
    std::unique_ptr<DemoControl> control;
};

DemoMode::DemoMode() : parts_(std::make_unique<Parts>()) {}

DemoMode::~DemoMode() { stopControl(); }

driver::hid::HidBackend& DemoMode::backend() { return parts_->devices.backend(); }

std::string DemoMode::startControl(const std::filesystem::path& path) {
    if (parts_->control) return "the control channel is open already";
    auto control = std::make_unique<DemoControl>(parts_->devices);
    if (std::string err = control->start(path); !err.empty()) return err;
    // Stored only after a successful start, so a failed start leaves no channel and can be tried
    // again.
    parts_->control = std::move(control);
    return {};
}

void DemoMode::stopControl() {
    if (!parts_->control) return;
    parts_->control->stop();
    parts_->control.reset();
}

}  // namespace telvik::demo
