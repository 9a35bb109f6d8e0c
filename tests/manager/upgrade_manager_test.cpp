// The device manager's own upgrade against emulated mice: which boot loader belongs to a
// device, an upgrade that needs no polling pass, and requests for keys already being upgraded.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "driver/manager/manager.hpp"
#include "sim/bootloader/mouse_boot.hpp"
#include "sim/emulator.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_notifier.hpp"
#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::driver::manager {
namespace {

using namespace std::chrono_literals;
using telvik::testing::eventually;
using telvik::testing::RecordingNotifier;

// The path is the same in every result, so a comparison of two of these can turn on the port and
// the serial alone. An empty string stands for a value the system did not give.
HidDeviceInfo at(std::string port, std::string serial) {
    HidDeviceInfo h;
    h.Path = "some/path";
    h.Port = std::move(port);
    h.Serial = std::move(serial);
    return h;
}

// The expected answer has three values: true and false are decisions, nullopt means the two
// descriptions settle nothing. Two known ports decide alone, so equal serials on ports 1-2 and 1-4
// still give false. Without ports, equal serials give true, but A1 against B2 gives nullopt and
// not false.
TEST(UpgradeBootLoaderMatch, ThePortDecidesASerialOnlyConfirms) {
    struct Case {
        const char* name;
        HidDeviceInfo device, boot;
        std::optional<bool> same;
    } cases[] = {
        {"same port", at("1-2.3", ""), at("1-2.3", ""), true},
        {"another port", at("1-2.3", ""), at("1-2.4", ""), false},
        {"another port, same serial", at("1-2", "A1"), at("1-4", "A1"), false},
        {"a hub's port above it", at("1-2", ""), at("1-2.1", ""), false},
        {"no ports, same serial", at("", "A1"), at("", "A1"), true},
        {"no ports, other serials", at("", "A1"), at("", "B2"), std::nullopt},
        {"one port unknown, no serials", at("1-2", ""), at("", ""), std::nullopt},
        {"nothing known", at("", ""), at("", ""), std::nullopt},
    };
    // An empty optional differs from one holding false, so a row that expects nullopt fails if the
    // answer is a plain "no".
    for (const auto& c : cases) EXPECT_EQ(UpgradeCoordinator::samePlace(c.device, c.boot), c.same) << c.name;
}

// The firmware ID has to equal the one in the fixture's image, and 0x0102 is the version a mouse
// shows before any upgrade.
std::shared_ptr<const Model> mouseModel() {
    auto m = std::make_shared<Model>();
    m->ModelID = "0x00710012";
    m->Name = "TELVIK test mouse";
    m->Type = "Mouse";
    m->FWID = 0x00710012;
    m->FWVersion = 0x0102;
    return m;
}

// The manager is given the backend and the recorder by reference and pointer, so it is declared
// after both and destroyed before them.
class ManagerUpgrade : public ::testing::Test {
protected:
    // Both mice are plugged before Start so that the first pass can find them; with passes an hour
    // apart, a later one would not be seen in time. A failed ASSERT here leaves this function, not
    // the test that called it.
    void start(std::chrono::milliseconds interval) {
        sim::bootloader::plugUpgradableMouse(backend, "sim/mouse0");
        sim::bootloader::plugUpgradableMouse(backend, "sim/mouse1");
        manager = NewManager(backend, &recorder,
                             {.refreshInterval = interval, .watchHotplug = false, .watchResume = nullptr,
                              .bootLoaderWait = 5s, .comeBackWait = 5s});
        manager->SetModelList({mouseModel()});
        ASSERT_EQ(manager->Start(), "");
        ASSERT_TRUE(eventually([&] { return manager->GetDeviceList()->size() == 2; }));
    }
    void TearDown() override {
        // The manager goes first, so that the panic count also covers its shutdown.
        manager.reset();
        EXPECT_EQ(recorder.panics(), 0);
    }
    // Zero stands for a missing record or one without device information. The versions expected by
    // the tests are not zero, so a lost device fails the comparison.
    std::uint16_t version(const std::string& key) {
        auto rec = manager->GetDeviceData(key);
        return rec && rec->Info ? rec->Info->FWVersion : 0;
    }

    const std::vector<std::uint8_t> image = tools::makeFirmwareImage(tools::FirmwareFamily::Mouse, {0x00710012, 0x0502});
    sim::EmulatorBackend backend;
    RecordingNotifier recorder;
    std::unique_ptr<Manager> manager;
};

TEST_F(ManagerUpgrade, NeedsNoPollingPassOnlyThePassesItAsksFor) {
    // Passes an hour apart: after the first one, only the upgrade's own requests bring any.
    start(1h);
    std::vector<std::int64_t> progress;
    const auto outcome = manager->Upgrade("sim/mouse0/cfg", image, [&](std::int64_t p) { progress.push_back(p); });
    EXPECT_EQ(outcome, UpgradeResult::Ok) << outcomeName(outcome);
    EXPECT_EQ(version("sim/mouse0/cfg"), 0x0502);
    // The second mouse runs the same firmware ID, so its old version shows that the upgrade kept
    // to the key it was given.
    EXPECT_EQ(version("sim/mouse1/cfg"), 0x0102);
    EXPECT_FALSE(manager->GetDeviceData("sim/mouse0/boot"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(ManagerUpgrade, KeysBeingUpgradedAreRefusedAtOnce) {
    start(100ms);
    std::vector<UpgradeOutcome> meanwhile;
    bool asked = false;
    // The callback calls back into the manager while the outer Upgrade is still running, so those
    // calls must return without waiting for it to end.
    const auto outcome = manager->Upgrade("sim/mouse0/cfg", image, [&](std::int64_t) {
        // The first call gets false from the exchange and goes on; later ones get true and return.
        // Without this, each progress step would add two more outcomes.
        if (std::exchange(asked, true)) return;
        // While its boot loader writes: the device, and the boot loader it went into.
        EXPECT_TRUE(manager->Upgrading("sim/mouse0/cfg"));
        EXPECT_TRUE(manager->Upgrading("sim/mouse0/boot"));
        EXPECT_FALSE(manager->Upgrading("sim/mouse1/cfg"));
        meanwhile.push_back(manager->Upgrade("sim/mouse0/cfg", image, {}));
        meanwhile.push_back(manager->Upgrade("sim/mouse0/boot", image, {}));
    });
    EXPECT_EQ(outcome, UpgradeResult::Ok) << outcomeName(outcome);
    EXPECT_EQ(meanwhile, (std::vector<UpgradeOutcome>{UpgradeResult::AlreadyUpgrading, UpgradeResult::AlreadyUpgrading}));
    // Both keys must be free again once the upgrade is over, or neither could be upgraded a second
    // time.
    EXPECT_FALSE(manager->Upgrading("sim/mouse0/cfg"));
    EXPECT_FALSE(manager->Upgrading("sim/mouse0/boot"));
    EXPECT_EQ(manager->Upgrade("sim/nothing", image, {}), UpgradeResult::UnknownDevice);
}

}  // namespace
}  // namespace telvik::driver::manager
