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
#include "driver/mouse/mouse_protocol.hpp"
#include "sim/bootloader/mouse_boot.hpp"
#include "tests/bootloader/boot_fixture.hpp"
#include "tests/support/recording_notifier.hpp"
#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::sim::bootloader {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using driver::UpgradeOutcome;
using driver::bootloader::BootV1Device;
using tools::FirmwareFamily;

// An image file in the temporary folder, removed with the object.
class ImageFile {
public:
    // The name joins the process id and a counter, so neither another object in this run nor a
    // test process running beside it picks the same path.
    explicit ImageFile(const Bytes& bytes)
        : path_(fs::temp_directory_path() / ("telvik-boot-" + std::to_string(::getpid()) + "-" + std::to_string(next_++))) {
        // The stream is a temporary that is destroyed at the end of the statement, so the bytes
        // are flushed and the file is closed before the upgrade opens it. Empty input still leaves
        // a file, of size zero.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    ~ImageFile() { fs::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    // Shared by all objects and advanced by each constructor; that gives two images in one test
    // different names.
    static inline int next_ = 0;
    fs::path path_;
};

struct UpgradeRun {
    UpgradeOutcome outcome = UpgradeOutcome::NoFile;
    std::vector<int> progress;
};

// Runs one whole upgrade. The image file and the notifier are locals that outlive the call to
// Upgrade, and the recorded progress is copied out before both go away.
UpgradeRun upgradeOn(BootV1Device& session, const Bytes& image) {
    ImageFile file(image);
    telvik::testing::RecordingNotifier notifier;
    UpgradeRun r;
    r.outcome = session.Upgrade(file.path(), &notifier);
    for (const auto& [key, p] : notifier.progress()) {
        // Progress is reported under the path of the device being upgraded, so a listener
        // following several devices can tell them apart.
        EXPECT_EQ(key, session.hid().Path);
        r.progress.push_back(static_cast<int>(p));
    }
    return r;
}

// A test plugs a boot loader first and then calls session() or upgrade(). Each upgrade() in a test
// uses the same session until reopen() or a reset of session_.
class BootUpgrade : public testing::BootLoaderFixture {
protected:
    // The session on the fixture's open handle.
    BootV1Device& session() {
        // Built on first use because the handle exists only once a boot loader is plugged. The
        // handle is moved into the session, so a second session needs a freshly opened one.
        if (!session_) session_ = std::make_unique<BootV1Device>(bootLoaderInfo("sim/boot0"), std::move(handle));
        return *session_;
    }
    UpgradeRun upgrade(const Bytes& image) { return upgradeOn(session(), image); }
    // The old session is dropped before opening again, both to release its handle and because
    // session() builds a new one only while session_ is null.
    void reopen() {
        session_.reset();
        open();
    }

    std::unique_ptr<BootV1Device> session_;
};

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
        // The inner scope closes this handle before the test looks for the boot loader, as the
        // mouse's own path is gone by then.
        auto cfg = backend.Open("sim/m0/cfg").device;
        ASSERT_TRUE(cfg);
        // The acknowledgement is read although the mouse leaves the bus with it.
        EXPECT_TRUE(request(*cfg, driver::mouse::requestBoot()));
    }
    EXPECT_FALSE(backend.find("sim/m0/cfg"));
    ASSERT_TRUE(backend.find(mouseBootPath("sim/m0")));
    // The two product numbers show which side is on the bus: 0x001B lists the boot loader and
    // 0x0024 the running mouse. Exactly one of them may be present at a time.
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

    // Same FWID as the old firmware, and only the high byte of the version moves, from 0x0102 to
    // 0x0502. The low byte 0x02 stays the same.
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0502});
    auto run = upgradeOn(boot, image);
    EXPECT_EQ(run.outcome, UpgradeOutcome::Ok) << driver::outcomeName(run.outcome);
    // Fatal on an empty list, because front() and back() below would be undefined on it.
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.front(), 0);
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    // 50 is the mark where writing ends and checking begins, so it has to show up between 0 and
    // 100.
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
    // The release number that the bus reports also follows the new firmware, not only the answer
    // to the model query.
    EXPECT_EQ(backend.find("sim/m0/cfg")->info().Release, 0x0502);

    // And it can go through its boot loader again.
    EXPECT_TRUE(request(*cfg, driver::mouse::requestBoot()));
    EXPECT_TRUE(backend.find(mouseBootPath("sim/m0"))->plugged());
}

TEST_F(BootUpgrade, KeyboardWritesItsWholeAreaWithoutBeginOrEnd) {
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Keyboard, {0x00960025, 0x0801});
    // Starts from version 0x0801, so reading 0x0902 out of the flash afterwards can only come from
    // the upgrade.
    plug(keyboardBootLoader(), applicationFlash(keyboardBootLoader(), old));
    auto before = session().GetDeviceInfo();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->FWID, 0x00960025u);
    EXPECT_EQ(before->FWVersion, 0x0801);
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Keyboard, {0x00960025, 0x0902});
    // The image fills the 0x7000-byte area completely, which lets the comparison below cover the
    // whole area with no unwritten rest.
    ASSERT_EQ(image.size(), 0x7000u);

    auto run = upgrade(image);
    EXPECT_EQ(run.outcome, UpgradeOutcome::Ok) << driver::outcomeName(run.outcome);
    EXPECT_EQ(run.progress.back(), 100);
    // No begin command reached the firmware, although the upgrade ended with Ok.
    EXPECT_FALSE(firmware->state().Begun);
    ASSERT_EQ(started.size(), 1u);
    // started receives the flash contents when an application is started, so this compares what
    // the keyboard would run, not what was sent.
    EXPECT_EQ(Bytes(started[0].begin(), started[0].begin() + 0x7000), image);
    // The identity bytes are the FWID with its low byte first, 0x00960025 as 25 00 96 00, followed
    // by the version with its high byte first, 0x0902 as 09 02.
    EXPECT_EQ(Bytes(started[0].begin() + 0x6FF0, started[0].begin() + 0x6FF6), (Bytes{0x25, 0x00, 0x96, 0x00, 0x09, 0x02}));
}

TEST_F(BootUpgrade, ReceiverKeepsItsPairingPage) {
    Bytes pairing(256);
    // XOR with 0x5A gives all 256 bytes different values, from 0x5A at index 0 to 0xA5 at index
    // 255, so a shifted, erased or partly rewritten page is noticed.
    for (std::size_t i = 0; i < pairing.size(); ++i) pairing[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0501});
    plug(dongleBootLoader(), dongleFlash(old, pairing));
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Dongle, {0x01660003, 0x0602});

    auto run = upgrade(image);
    EXPECT_EQ(run.outcome, UpgradeOutcome::Ok) << driver::outcomeName(run.outcome);
    EXPECT_EQ(run.progress.back(), 100);
    ASSERT_EQ(started.size(), 1u);
    const Bytes& flash = started[0];
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(image.size())), image);
    EXPECT_EQ(Bytes(flash.begin() + 0xB700, flash.begin() + 0xB800), pairing);
    // The gap between the image and the pairing page must read as erased. Its two ends are
    // checked: the first byte after the image and the last byte before 0xB700.
    EXPECT_EQ(flash[image.size()], 0xFF);
    EXPECT_EQ(flash[0xB6FF], 0xFF);
}

TEST_F(BootUpgrade, ProgressOfAThousandByteFile) {
    plug(mouseBootLoader(), {});
    // 1000 is no multiple of 256 (three times 256 plus 232), so the last step is a short one.
    Bytes file(1000);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7);
    auto run = upgrade(file);
    ASSERT_EQ(run.outcome, UpgradeOutcome::Ok) << driver::outcomeName(run.outcome);
    ASSERT_GE(run.progress.size(), 5u);
    // The first half of the scale belongs to writing and is rounded down. In steps of 256 bytes,
    // 256 * 50 / 1000 is 12, 512 gives 25, 768 gives 38 and the full 1000 gives 50; 51 is then the
    // first value of the second half.
    EXPECT_EQ(std::vector<int>(run.progress.begin(), run.progress.begin() + 5), (std::vector<int>{12, 25, 38, 50, 51}));
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_EQ(std::adjacent_find(run.progress.begin(), run.progress.end()), run.progress.end());  // only changes
}

TEST_F(BootUpgrade, FilesRefusedBeforeAnyWrite) {
    const Bytes old = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710012, 0x0502});
    struct Case {
        const char* name;
        Bytes file;
        UpgradeOutcome outcome;
    } cases[] = {
        {"one byte over the area", Bytes(0xB001, 0x00), UpgradeOutcome::ImageTooLarge},
        {"empty", Bytes{}, UpgradeOutcome::BadImage},
    };
    // Plugged once for all cases: the flash must still equal the old application after each of
    // them, so an earlier case may not leave a trace either.
    plug(mouseBootLoader(), applicationFlash(mouseBootLoader(), old));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record of the previous case, so the count below belongs to this file alone.
        device->clearWrites();
        auto run = upgrade(c.file);
        EXPECT_EQ(run.outcome, c.outcome) << driver::outcomeName(run.outcome);
        ASSERT_EQ(device->writes().size(), 1u);
        EXPECT_EQ(device->writes()[0][2], 0x20);  // only CMD_GetDeviceInfo
        EXPECT_EQ(firmware->flash(), applicationFlash(mouseBootLoader(), old));
        // Not even a 0 is reported for a refused file, as progress starts only with the writing.
        EXPECT_TRUE(run.progress.empty());
    }
    // A file that is not there.
    device->clearWrites();
    // The null notifier is accepted. The single write counted below shows that the device is
    // queried even when the file cannot be opened.
    EXPECT_EQ(session().Upgrade("/nonexistent/firmware.bin", nullptr), UpgradeOutcome::NoFile);
    EXPECT_EQ(device->writes().size(), 1u);
}

TEST_F(BootUpgrade, AnUnknownBootLoaderIsNotListedAndAcceptsNothing) {
    BootLoaderModel unknown = mouseBootLoader();
    unknown.Identity = 0x12345601;
    plug(unknown, {});
    auto info = session().GetDeviceInfo();
    ASSERT_TRUE(info);
    // The query itself succeeds; FWID 0 is what marks a boot loader whose identity matches no
    // known family.
    EXPECT_EQ(info->FWID, 0u);
    // Two bytes are already too many here, since without a family the session keeps the default
    // parameters that the next line checks.
    EXPECT_EQ(upgrade(Bytes(2, 0)).outcome, UpgradeOutcome::ImageTooLarge);
    EXPECT_EQ(session().parameters(), driver::bootloader::UpgradeParameters{});
}

TEST_F(BootUpgrade, AClosedSessionDoesNothing) {
    plug(mouseBootLoader(), {});
    EXPECT_EQ(session().Close(), "");
    EXPECT_EQ(session().Close(), "drvice already close");
    EXPECT_FALSE(session().GetDeviceInfo());
    // The file exists and has 16 bytes, so this outcome comes from the closed device and not from
    // NoFile or BadImage.
    EXPECT_EQ(upgrade(Bytes(16, 1)).outcome, UpgradeOutcome::DeviceVanished);
    EXPECT_EQ(session().Start(nullptr), "device not supported Start()");
    EXPECT_EQ(session().Stop(), "device not supported Stop()");
    EXPECT_FALSE(session().IsRun());
}

TEST_F(BootUpgrade, InjectedFaultsStopTheUpgradeWithoutStartingIt) {
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710036, 0x0303});
    struct Case {
        const char* name;
        // Stored as a function because each fault is armed on the firmware object of its own
        // freshly plugged boot loader, after plug() has run.
        std::function<void(BootLoaderFirmware&)> arm;
        UpgradeOutcome outcome;
    } cases[] = {
        {"refused commit", [](BootLoaderFirmware& f) { f.refuseCommits(3); }, UpgradeOutcome::WriteFailed},
        {"corrupted read-back", [](BootLoaderFirmware& f) { f.corruptReadBack(0x4321); }, UpgradeOutcome::VerifyFailed},
        {"vanished mid-write", [](BootLoaderFirmware& f) { f.vanishAtCommit(5); }, UpgradeOutcome::WriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the session with its handle goes first, then the device, and started
        // is emptied so that a start in this round cannot be confused with an earlier one.
        session_.reset();
        backend.unplug("sim/boot0");
        started.clear();
        plug(mouseBootLoader(), {});
        c.arm(*firmware);
        auto run = upgrade(image);
        EXPECT_EQ(run.outcome, c.outcome) << driver::outcomeName(run.outcome);
        // Checked in two places, the firmware's own state and the fixture's list of started
        // applications, because a damaged image must not run after any of these faults.
        EXPECT_FALSE(firmware->state().AppStarted);
        EXPECT_TRUE(started.empty());
    }
}

TEST_F(BootUpgrade, OneRefusedCommitIsRetried) {
    plug(mouseBootLoader(), {});
    // Two refusals in a row are survived, while the three refusals of the previous test end in
    // WriteFailed. The counter below proves that both refusals really took place.
    firmware->refuseCommits(2);
    auto run = upgrade(Bytes(600, 0x42));
    EXPECT_EQ(run.outcome, UpgradeOutcome::Ok) << driver::outcomeName(run.outcome);
    EXPECT_EQ(firmware->state().RefusedCommits, 2u);
}

TEST_F(BootUpgrade, AfterVanishingTheSameBootLoaderCompletesTheUpgrade) {
    plug(mouseBootLoader(), {});
    const Bytes image = tools::makeFirmwareImage(FirmwareFamily::Mouse, {0x00710036, 0x0303});
    // The fault strikes at the tenth commit, so part of the image is already in flash when the
    // device disappears.
    firmware->vanishAtCommit(10);
    auto first = upgrade(image);
    EXPECT_EQ(first.outcome, UpgradeOutcome::WriteFailed);
    EXPECT_FALSE(device->plugged());
    EXPECT_EQ(firmware->state().Commits, 10u);

    // The device has to be back on the bus before reopen(), and the session of the first attempt
    // cannot be used further because its handle belongs to the vanished connection.
    device->replug();
    reopen();
    auto second = upgrade(image);
    EXPECT_EQ(second.outcome, UpgradeOutcome::Ok) << driver::outcomeName(second.outcome);
    ASSERT_EQ(started.size(), 1u);
    // Compares the full image, so the part written before the interruption is covered as well as
    // the part after it.
    EXPECT_EQ(Bytes(started[0].begin(), started[0].begin() + static_cast<std::ptrdiff_t>(image.size())), image);
}

}  // namespace
}  // namespace telvik::sim::bootloader
