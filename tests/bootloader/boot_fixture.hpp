// One emulated boot loader at "sim/boot0", open, with the flashes it started applications
// from recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/bootloader/boot_loaders.hpp"
#include "sim/emulator.hpp"

namespace telvik::sim::bootloader::testing {

// Plugs a firmware model into an emulator backend and opens it, keeping the handle that tests
// write to and read from. plug() has to run before anything uses that handle.
class BootLoaderFixture : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void plug(BootLoaderModel model, Bytes flash = {}) {
        firmware = std::make_shared<BootLoaderFirmware>(model, std::move(flash));
        device = plugBootLoader(backend, "sim/boot0", firmware, [this](Bytes f) { started.push_back(std::move(f)); });
        open();
    }
    // Called again after a replug, since it replaces the old handle. A failed ASSERT_TRUE leaves
    // only this function, not the calling test.
    void open() {
        handle = backend.Open("sim/boot0").device;
        ASSERT_TRUE(handle);
    }

    EmulatorBackend backend;
    std::shared_ptr<BootLoaderFirmware> firmware;
    std::shared_ptr<VirtualDevice> device;
    std::unique_ptr<driver::hid::HidDevice> handle;
    std::vector<Bytes> started;
};

}  // namespace telvik::sim::bootloader::testing
