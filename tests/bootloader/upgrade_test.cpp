// Whole upgrades by the boot loader session against the emulated boot loaders: the mouse
// through its boot command and back, the keyboard, the receiver with its pairing page,
// progress, the device identification, and every injected fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

#include "driver/bootloader/bootloader_device.hpp"
#include "driver/bootloader/pairing_store.hpp"
#include "driver/mouse/mouse_protocol.hpp"
#include "sim/bootloader/dongle_boot.hpp"
#include "sim/bootloader/mouse_boot.hpp"
#include "tests/bootloader/boot_fixture.hpp"
#include "tests/support/recording_notifier.hpp"
#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::sim::bootloader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using driver::UpgradeResult;
using driver::bootloader::BootV1Device;
using driver::bootloader::PairingStore;
using tools::FirmwareFamily;

// The outcome starts as Failed, so a run that never stores one cannot pass for a success.
struct UpgradeRun {
    driver::UpgradeOutcome outcome = UpgradeResult::Failed;
    std::vector<int> progress;
};

// The callback writes into the local r by reference, so WriteImage may call it only until it
// returns. Callers check the values in the order reported.
UpgradeRun upgradeOn(BootV1Device& session, const Bytes& image) {
    UpgradeRun r;
    r.outcome = session.WriteImage(image, 0, [&r](std::int64_t p) { r.progress.push_back(static_cast<int>(p)); });
    return r;
}

// A mouse application of `size` bytes that names itself as `fwid` where the boot loader
// looks (the rest any bytes).
Bytes mouseApplication(std::size_t size, std::uint32_t fwid, std::uint8_t fill) {
    // size must be at least 0x16, because bytes 0x10 to 0x15 are set unchecked. The model goes in
    // low byte first: 0x00710036 becomes 36 00 71 00. The version bytes 01 03 read back as 0x0103.
    Bytes b(size, fill);
    for (std::size_t i = 0; i < 4; ++i) b[0x10 + i] = static_cast<std::uint8_t>(fwid >> (8 * i));
    b[0x14] = 0x01;
    b[0x15] = 0x03;
    return b;
}

// A test plugs an emulated boot loader through the fixture, arms any fault on firmware, and then
// upgrades through a session made on first use. The session takes over the fixture's open handle
// and the pairing store as they are at that moment, so a store set later reaches only the next
// session. started collects the flash contents handed over when an application starts; it stays
// empty when none did.
class BootUpgrade : public testing::BootLoaderFixture {
protected:
    // The session on the fixture's open handle.
    BootV1Device& session() {
        if (!session_) session_ = std::make_unique<BootV1Device>(bootLoaderInfo("sim/boot0"), std::move(handle), pairing);
        return *session_;
    }
    UpgradeRun upgrade(const Bytes& image) { return upgradeOn(session(), image); }
    void reopen() {
        // The old session has to go first: session() would otherwise keep returning it, with its
        // handle to the device that left the bus. open() then refills handle for the next session.
        session_.reset();
        open();
    }

    std::unique_ptr<BootV1Device> session_;
    std::shared_ptr<PairingStore> pairing = std::make_shared<PairingStore>();
};

const Bytes kOldMouse = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710036, 0x0103});

TEST_F(BootUpgrade, WiredMouseRestartsWithTheNewFirmware) {
    mouse::MouseFactory old;
    old.FWID = 0x00710012;
    old.FWVersion = 0x0102;
    plugUpgradableMouse(backend, "sim/m0", old);
    // The mouse's own interface uses 32-byte reports numbered 0x0E, where the boot loader takes 33
    // bytes with an unnumbered report.
    const driver::session::Framing mouseFraming{32, 32, 0x0E, false};
    auto request = [&](driver::hid::HidDevice& dev, const driver::mouse::Command& c) {
        return driver::session::exchange(dev, mouseFraming, c.request, c.K);
    };

    {
        // The block closes this handle before the boot loader is opened; the mouse's own interface
        // is gone by then and has to be opened anew after the upgrade.
        auto cfg = backend.Open("sim/m0/cfg").device;
        ASSERT_TRUE(cfg);
        // The acknowledgement is read although the mouse leaves the bus with it.
        EXPECT_TRUE(request(*cfg, driver::mouse::requestBoot()));
    }
    EXPECT_FALSE(backend.find("sim/m0/cfg"));
    ASSERT_TRUE(backend.find(mouseBootPath("sim/m0")));
    EXPECT_EQ(backend.Enumerate(0x32C2, 0x001B).size(), 1u);
    EXPECT_TRUE(backend.Enumerate(0x32C2, 0x0024).empty());

    auto opened = backend.Open(mouseBootPath("sim/m0")).device;
    ASSERT_TRUE(opened);
    BootV1Device boot(bootLoaderInfo(mouseBootPath("sim/m0")), std::move(opened));
    // The boot loader holds the application the mouse ran.
    auto current = boot.GetDeviceInfo();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->FWID, 0x00710012u);
    EXPECT_EQ(current->FWVersion, 0x0102);

    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0502});
    auto run = upgradeOn(boot, image);
    EXPECT_EQ(run.outcome, UpgradeResult::Ok) << driver::outcomeName(run.outcome);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.front(), 0);
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    // 50 marks the end of writing and the start of reading back, so finding it shows that the
    // halfway point was reported.
    EXPECT_NE(std::find(run.progress.begin(), run.progress.end(), 50), run.progress.end());
    EXPECT_EQ(boot.parameters(), driver::bootloader::familyParameters(driver::bootloader::BootFamily::Mouse));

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
    auto before = session().GetDeviceInfo();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->FWID, 0x00960025u);
    EXPECT_EQ(before->FWVersion, 0x0801);
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Keyboard, {0x00960025, 0x0902});
    // The image fills the whole area, so it includes the identity at 0x6FF0 that the last check
    // looks for.
    ASSERT_EQ(image.size(), 0x7000u);

    auto run = upgrade(image);
    EXPECT_EQ(run.outcome, UpgradeResult::Ok) << driver::outcomeName(run.outcome);
    EXPECT_EQ(run.progress.back(), 100);
    // Keyboards are written without the begin command, so Begun stays false even after a
    // successful upgrade.
    EXPECT_FALSE(firmware->state().Begun);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(Bytes(started[0].begin(), started[0].begin() + 0x7000), image);
    EXPECT_EQ(Bytes(started[0].begin() + 0x6FF0, started[0].begin() + 0x6FF6), (Bytes{0x25, 0x00, 0x96, 0x00, 0x09, 0x02}));
}

TEST_F(BootUpgrade, ReceiverKeepsItsPairingPage) {
    // This local page hides the fixture's store of the same name; session() still uses the store.
    // XOR with a constant gives 256 different values, so a shifted or partly restored page would
    // not compare equal.
    Bytes pairing(256);
    for (std::size_t i = 0; i < pairing.size(); ++i) pairing[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0501});
    plug(dongleBootLoader(), dongleFlash(old, pairing));
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0602});

    auto run = upgrade(image);
    EXPECT_EQ(run.outcome, UpgradeResult::Ok) << driver::outcomeName(run.outcome);
    EXPECT_EQ(run.progress.back(), 100);
    ASSERT_EQ(started.size(), 1u);
    const Bytes& flash = started[0];
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(image.size())), image);
    EXPECT_EQ(Bytes(flash.begin() + 0xB700, flash.begin() + 0xB800), pairing);
    // The first byte after the image and the last one below the page are still erased: the image
    // ends at its own size and the page starts no lower than 0xB700.
    EXPECT_EQ(flash[image.size()], 0xFF);
    EXPECT_EQ(flash[0xB6FF], 0xFF);
}

TEST_F(BootUpgrade, ProgressOfAThousandByteFile) {
    plug(mouseBootLoader(), applicationFlash(mouseBootLoader(), kOldMouse));
    Bytes file = mouseApplication(1000, 0x00710036, 0);
    for (std::size_t i = 0x20; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7);
    auto run = upgrade(file);
    ASSERT_EQ(run.outcome, UpgradeResult::Ok) << driver::outcomeName(run.outcome);
    ASSERT_GE(run.progress.size(), 5u);
    // Chunks of 256 bytes end at 256, 512, 768 and 1000, giving 12.8, 25.6, 38.4 and 50 with the
    // fractions dropped. The first 28 bytes read back then give 51. No 0 comes first, because a
    // chunk is reported after it is written.
    EXPECT_EQ(std::vector<int>(run.progress.begin(), run.progress.begin() + 5), (std::vector<int>{12, 25, 38, 50, 51}));
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_EQ(std::adjacent_find(run.progress.begin(), run.progress.end()), run.progress.end());  // only changes
}

TEST_F(BootUpgrade, AnImageNotForThisBootLoaderIsRefusedBeforeAnyErase) {
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0502});
    // Each file is wrong in its own way: 0xB001 is one byte over the 0xB000 area, 0x12 bytes end
    // inside the model number at 0x10 to 0x13, and the firmware images name a model other than the
    // 0x00710012 on the device.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"one byte over the area", mouseApplication(0xB001, 0x00710012, 0)},
        {"empty", Bytes{}},
        {"too short to name a model", Bytes(0x12, 0x00)},
        {"another mouse's firmware", tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710036, 0x0502})},
        {"a receiver's firmware", tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0602})},
        {"a keyboard's firmware", tools::makeFirmwareImage(FirmwareFamily::Keyboard, {0x00960025, 0x0902})},
    };
    plug(mouseBootLoader(), applicationFlash(mouseBootLoader(), old));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->clearWrites();
        auto run = upgrade(c.file);
        EXPECT_EQ(run.outcome, UpgradeResult::ForeignImage) << driver::outcomeName(run.outcome);
        // The boot loader was asked who it is and what its flash holds, nothing else: no
        // begin (the erase), no staging, no commit.
        for (const auto& w : device->writes()) EXPECT_TRUE(w[2] == 0x20 || w[2] == 0x12) << int(w[2]);
        EXPECT_FALSE(firmware->state().Begun);
        EXPECT_TRUE(firmware->commitLog().empty());
        EXPECT_EQ(firmware->flash(), applicationFlash(mouseBootLoader(), old));
        EXPECT_TRUE(run.progress.empty());
    }
    // A boot loader that names itself as another family's refuses this family's image.
    firmware->setIdentity(keyboardBootLoader().Identity);
    EXPECT_EQ(upgrade(tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0602})).outcome,
              UpgradeResult::ForeignImage);
    EXPECT_FALSE(firmware->state().Begun);
    // A file that is not there is not even offered.
    device->clearWrites();
    EXPECT_FALSE(session().UpgradeFireware("/nonexistent/firmware.bin", nullptr));
    EXPECT_TRUE(device->writes().empty());
}

TEST_F(BootUpgrade, AClosedSessionDoesNothing) {
    plug(mouseBootLoader(), applicationFlash(mouseBootLoader(), kOldMouse));
    // The first Close returns an empty string for success and the second an error text. After that
    // the session gives no device information and an upgrade ends as Failed.
    EXPECT_EQ(session().Close(), "");
    EXPECT_EQ(session().Close(), "drvice already close");
    EXPECT_FALSE(session().GetDeviceInfo());
    EXPECT_EQ(upgrade(kOldMouse).outcome, UpgradeResult::Failed);
    EXPECT_EQ(session().Start(nullptr), "device not supported Start()");
    EXPECT_EQ(session().Stop(), "device not supported Stop()");
    EXPECT_FALSE(session().IsRun());
}

TEST_F(BootUpgrade, InjectedFaultsStopTheUpgradeWithTheirOwnOutcome) {
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710036, 0x0303});
    // The number beside WriteFailed is the chunk that failed, counted from 1. Three refusals in a
    // row use up the tries for one chunk, so refuseCommits(3) fails chunk 1, and refuseCommits(3,
    // 6) lets six commits through and fails chunk 7. vanishAtCommit(5) leaves after five accepted
    // commits, so chunk 6 gets no answer. 0x4321 has to lie inside the image, or the read-back
    // would not meet the altered byte.
    struct Case {
        const char* name;
        std::function<void(BootLoaderFirmware&)> arm;
        driver::UpgradeOutcome outcome;
    } cases[] = {
        {"refused begin", [](BootLoaderFirmware& f) { f.refuseBegin(); }, UpgradeResult::EraseFailed},
        {"refused first commit", [](BootLoaderFirmware& f) { f.refuseCommits(3); }, {UpgradeResult::WriteFailed, 1}},
        {"refused seventh commit", [](BootLoaderFirmware& f) { f.refuseCommits(3, 6); }, {UpgradeResult::WriteFailed, 7}},
        {"corrupted read-back", [](BootLoaderFirmware& f) { f.corruptReadBack(0x4321); }, UpgradeResult::VerifyFailed},
        {"vanished mid-write", [](BootLoaderFirmware& f) { f.vanishAtCommit(5); }, {UpgradeResult::WriteFailed, 6}},
        {"refused start", [](BootLoaderFirmware& f) { f.refuseStart(); }, UpgradeResult::StartFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a boot loader of its own, as faults and state stay with the firmware
        // object. The session goes before its device is unplugged, and faults are armed before
        // session() is first used.
        session_.reset();
        backend.unplug("sim/boot0");
        started.clear();
        plug(mouseBootLoader(), applicationFlash(mouseBootLoader(), kOldMouse));
        c.arm(*firmware);
        auto run = upgrade(image);
        EXPECT_EQ(run.outcome, c.outcome) << driver::outcomeName(run.outcome);
        EXPECT_FALSE(firmware->state().AppStarted);
        EXPECT_TRUE(started.empty());
    }
}

TEST_F(BootUpgrade, OneRefusedCommitIsRetried) {
    plug(mouseBootLoader(), applicationFlash(mouseBootLoader(), kOldMouse));
    // 600 bytes make three chunks. Both refusals fall on the first one, and its third try
    // succeeds, one refusal short of the failure tested above.
    firmware->refuseCommits(2);
    auto run = upgrade(mouseApplication(600, 0x00710036, 0x42));
    EXPECT_EQ(run.outcome, UpgradeResult::Ok) << driver::outcomeName(run.outcome);
    EXPECT_EQ(firmware->state().RefusedCommits, 2u);
}

TEST_F(BootUpgrade, AfterVanishingTheSameBootLoaderCompletesTheUpgrade) {
    plug(mouseBootLoader(), applicationFlash(mouseBootLoader(), kOldMouse));
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710036, 0x0303});
    // Ten commits are accepted and the eleventh is lost, so the outcome names chunk 11 while
    // Commits stays at 10.
    firmware->vanishAtCommit(10);
    auto first = upgrade(image);
    EXPECT_EQ(first.outcome, (driver::UpgradeOutcome{UpgradeResult::WriteFailed, 11}));
    EXPECT_FALSE(device->plugged());
    EXPECT_EQ(firmware->state().Commits, 10u);

    // The device has to be back on the bus before open() can get a handle. The second upgrade
    // writes the whole image again, and a single entry in started shows the first one never
    // launched an application.
    device->replug();
    reopen();
    auto second = upgrade(image);
    EXPECT_EQ(second.outcome, UpgradeResult::Ok) << driver::outcomeName(second.outcome);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(Bytes(started[0].begin(), started[0].begin() + static_cast<std::ptrdiff_t>(image.size())), image);
}

TEST_F(BootUpgrade, AReceiverThatFailedAfterTheEraseGetsItsPairingPageBackFromTheNextUpgrade) {
    const fs::path folder = fs::temp_directory_path() / ("telvik-pairing-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // Set before the first upgrade(), because the session takes its store when it is created.
    pairing = std::make_shared<PairingStore>(folder);
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0501});
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0602});
    plug(dongleBootLoader(), dongleFlash(old));
    firmware->vanishAtCommit(20);
    // Twenty chunks of 256 bytes reach 0x1400, far below the page at 0xB700, so writing stops
    // before the page is restored.
    EXPECT_EQ(upgrade(image).outcome, (driver::UpgradeOutcome{UpgradeResult::WriteFailed, 21}));
    // The begin erased the whole flash, the pairing page with it.
    const Bytes erased(kPairingPageBytes, 0xFF);
    const Bytes afterFailure = firmware->flash();
    EXPECT_EQ(Bytes(afterFailure.begin() + kPairingPageAt, afterFailure.begin() + kPairingPageAt + kPairingPageBytes),
              erased);
    // The page was kept on disk too: a program started anew (a new store on the same folder)
    // writes it back.
    ASSERT_EQ(fs::exists(folder) ? std::distance(fs::directory_iterator(folder), fs::directory_iterator()) : 0, 1);
    // The new store starts with nothing in memory and must be in place before the next session is
    // created, so the page can only come from the file.
    pairing = std::make_shared<PairingStore>(folder);
    device->replug();
    reopen();
    auto second = upgrade(image);
    ASSERT_EQ(second.outcome, UpgradeResult::Ok) << driver::outcomeName(second.outcome);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(holdsPairing(started[0]));
    EXPECT_EQ(Bytes(started[0].begin() + kPairingPageAt, started[0].begin() + kPairingPageAt + kPairingPageBytes),
              factoryPairingPage());
    // Written back and read back intact: nothing is kept any more.
    EXPECT_FALSE(pairing->get(PairingStore::placeOf(bootLoaderInfo("sim/boot0"))));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace telvik::sim::bootloader
