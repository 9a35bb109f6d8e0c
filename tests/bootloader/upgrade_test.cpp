// Whole upgrades against the emulated boot loaders with the protocol's requests over the
// command exchange: the mouse through its boot command and back, the keyboard, the
// receiver with its pairing page, progress, and every injected fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "driver/mouse/mouse_protocol.hpp"
#include "tests/bootloader/boot_fixture.hpp"
#include "sim/bootloader/mouse_boot.hpp"
#include "tests/bootloader/upgrade_loop.hpp"
#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::sim::bootloader {
namespace {

using Bytes = std::vector<std::uint8_t>;
using driver::bootloader::testing::upgrade;
using tools::FirmwareFamily;

using BootUpgrade = testing::BootLoaderFixture;

TEST_F(BootUpgrade, WiredMouseRestartsWithTheNewFirmware) {
    mouse::MouseFactory old;
    old.FWID = 0x00710012;
    old.FWVersion = 0x0102;
    plugUpgradableMouse(backend, "sim/m0", old);
    const driver::session::Framing mouseFraming{32, 32, 0x0E, false};
    auto request = [&](driver::hid::HidDevice& dev, const driver::mouse::Command& c) {
        return driver::session::exchange(dev, mouseFraming, c.request, c.K);
    };

    {
        auto cfg = backend.Open("sim/m0/cfg").device;
        ASSERT_TRUE(cfg);
        // The acknowledgement is read although the mouse leaves the bus with it.
        EXPECT_TRUE(request(*cfg, driver::mouse::requestBoot()));
    }
    EXPECT_FALSE(backend.find("sim/m0/cfg"));
    ASSERT_TRUE(backend.find(mouseBootPath("sim/m0")));
    EXPECT_EQ(backend.Enumerate(0x32C2, 0x001B).size(), 1u);
    EXPECT_TRUE(backend.Enumerate(0x32C2, 0x0024).empty());

    auto boot = backend.Open(mouseBootPath("sim/m0")).device;
    ASSERT_TRUE(boot);
    // The boot loader holds the application the mouse ran.
    auto current = driver::bootloader::testing::readRange(*boot, 0x10, 6);
    ASSERT_TRUE(current);
    EXPECT_EQ(*current, (Bytes{0x12, 0x00, 0x71, 0x00, 0x01, 0x02}));

    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0502});
    auto run = upgrade(*boot, image);
    EXPECT_TRUE(run.ok) << run.stoppedAt;
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.front(), 0);
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    EXPECT_NE(std::find(run.progress.begin(), run.progress.end(), 50), run.progress.end());

    // The boot loader is gone and the mouse is back with the new identity.
    EXPECT_TRUE(backend.Enumerate(0x32C2, 0x001B).empty());
    auto cfg = backend.Open("sim/m0/cfg").device;
    ASSERT_TRUE(cfg);
    auto info = request(*cfg, driver::mouse::requestGetModelInfo());
    ASSERT_TRUE(info);
    const auto model = driver::mouse::decodeModelInfo(*info);
    EXPECT_EQ(model.FWID, 0x00710012u);
    EXPECT_EQ(model.FWVersion, 0x0502);
    EXPECT_EQ(backend.find("sim/m0/cfg")->info().Release, 0x0502);

    // And it can go through its boot loader again.
    EXPECT_TRUE(request(*cfg, driver::mouse::requestBoot()));
    EXPECT_TRUE(backend.find(mouseBootPath("sim/m0"))->plugged());
}

TEST_F(BootUpgrade, KeyboardWritesItsWholeAreaWithoutBeginOrEnd) {
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Keyboard, {0x00960025, 0x0801});
    plug(keyboardBootLoader(), applicationFlash(keyboardBootLoader(), old));
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Keyboard, {0x00960025, 0x0902});
    ASSERT_EQ(image.size(), 0x7000u);

    auto run = upgrade(*handle, image);
    EXPECT_TRUE(run.ok) << run.stoppedAt;
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_FALSE(firmware->state().Begun);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(Bytes(started[0].begin(), started[0].begin() + 0x7000), image);
    EXPECT_EQ(Bytes(started[0].begin() + 0x6FF0, started[0].begin() + 0x6FF6), (Bytes{0x25, 0x00, 0x96, 0x00, 0x09, 0x02}));
}

TEST_F(BootUpgrade, ReceiverKeepsItsPairingPage) {
    Bytes pairing(256);
    for (std::size_t i = 0; i < pairing.size(); ++i) pairing[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0501});
    plug(dongleBootLoader(), dongleFlash(old, pairing));
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0602});

    auto run = upgrade(*handle, image);
    EXPECT_TRUE(run.ok) << run.stoppedAt;
    ASSERT_EQ(started.size(), 1u);
    const Bytes& flash = started[0];
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(image.size())), image);
    EXPECT_EQ(Bytes(flash.begin() + 0xB700, flash.begin() + 0xB800), pairing);
    EXPECT_EQ(flash[image.size()], 0xFF);
    EXPECT_EQ(flash[0xB6FF], 0xFF);
}

TEST_F(BootUpgrade, ProgressOfAThousandByteFile) {
    plug(mouseBootLoader(), {});
    Bytes file(1000);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7);
    auto run = upgrade(*handle, file);
    ASSERT_TRUE(run.ok) << run.stoppedAt;
    ASSERT_GE(run.progress.size(), 5u);
    EXPECT_EQ(std::vector<int>(run.progress.begin(), run.progress.begin() + 5), (std::vector<int>{12, 25, 38, 50, 51}));
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_EQ(std::adjacent_find(run.progress.begin(), run.progress.end()), run.progress.end());  // only changes
}

TEST_F(BootUpgrade, OneByteOverTheAreaIsRefusedBeforeAnyWrite) {
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0502});
    plug(mouseBootLoader(), applicationFlash(mouseBootLoader(), old));
    device->clearWrites();
    auto run = upgrade(*handle, Bytes(0xB001, 0x00));
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.stoppedAt, "size");
    ASSERT_EQ(device->writes().size(), 1u);
    EXPECT_EQ(device->writes()[0][2], 0x20);  // only CMD_GetDeviceInfo
    EXPECT_EQ(firmware->flash(), applicationFlash(mouseBootLoader(), old));
}

TEST_F(BootUpgrade, AnUnknownBootLoaderAcceptsNothing) {
    BootLoaderModel unknown = mouseBootLoader();
    unknown.Identity = 0x12345601;
    plug(unknown, {});
    auto run = upgrade(*handle, Bytes(2, 0));
    EXPECT_EQ(run.stoppedAt, "size");
}

TEST_F(BootUpgrade, InjectedFaultsStopTheUpgradeWithoutStartingIt) {
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710036, 0x0303});
    struct Case {
        const char* name;
        std::function<void(BootLoaderFirmware&)> arm;
        const char* stoppedAt;
    } cases[] = {
        {"refused commit", [](BootLoaderFirmware& f) { f.refuseCommits(3); }, "write"},
        {"corrupted read-back", [](BootLoaderFirmware& f) { f.corruptReadBack(0x4321); }, "verify"},
        {"vanished mid-write", [](BootLoaderFirmware& f) { f.vanishAtCommit(5); }, "write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.unplug("sim/boot0");
        started.clear();
        plug(mouseBootLoader(), {});
        c.arm(*firmware);
        auto run = upgrade(*handle, image);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.stoppedAt, c.stoppedAt);
        EXPECT_FALSE(firmware->state().AppStarted);
        EXPECT_TRUE(started.empty());
    }
}

TEST_F(BootUpgrade, OneRefusedCommitIsRetried) {
    plug(mouseBootLoader(), {});
    firmware->refuseCommits(2);
    auto run = upgrade(*handle, Bytes(600, 0x42));
    EXPECT_TRUE(run.ok) << run.stoppedAt;
    EXPECT_EQ(firmware->state().RefusedCommits, 2u);
}

TEST_F(BootUpgrade, AfterVanishingTheSameBootLoaderCompletesTheUpgrade) {
    plug(mouseBootLoader(), {});
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710036, 0x0303});
    firmware->vanishAtCommit(10);
    auto first = upgrade(*handle, image);
    EXPECT_EQ(first.stoppedAt, "write");
    EXPECT_FALSE(device->plugged());
    EXPECT_EQ(firmware->state().Commits, 10u);

    device->replug();
    open();
    auto second = upgrade(*handle, image);
    EXPECT_TRUE(second.ok) << second.stoppedAt;
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(Bytes(started[0].begin(), started[0].begin() + static_cast<std::ptrdiff_t>(image.size())), image);
}

}  // namespace
}  // namespace telvik::sim::bootloader
