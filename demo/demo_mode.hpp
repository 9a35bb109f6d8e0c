// Demo mode as the program's entry point sees it: a HID backend of emulated devices and,
// for tests, the control channel. The emulators stay behind this header.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "driver/hid/hid.hpp"

namespace telvik::demo {

class DemoMode {
public:
    DemoMode();
    ~DemoMode();
    DemoMode(const DemoMode&) = delete;
    DemoMode& operator=(const DemoMode&) = delete;

    // The emulated devices, one of every family this build knows.
    driver::hid::HidBackend& backend();

    // Opens the control channel at `path`; empty text on success.
    std::string startControl(const std::filesystem::path& path);
    // Closes it (nothing when it is not open).
    void stopControl();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace telvik::demo
