// The manager's account of attached interfaces it cannot use (refused, silent, unknown
// firmware), and its re-probe when the system resumes from sleep, against emulated mice.
#include "driver/manager/manager.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/emulator.hpp"
#include "sim/mouse/mouse_firmware.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_notifier.hpp"
#include "tests/support/test_mouse_model.hpp"

namespace telvik::driver::manager {
namespace {

using namespace std::chrono_literals;
using telvik::testing::RecordingNotifier;

const sim::mouse::MouseFactory kFactory{};

using telvik::testing::knownMouse;

// Stands in for the login manager's announcement: the test raises the resume itself.
class TestResumeWatch final : public platform::ResumeWatch {
public:
    bool active() const override { return true; }
};

struct ResumeSwitch {
    std::mutex mu;
    std::function<void()> onResume;
    void raise() {
        std::lock_guard lock(mu);
        if (onResume) onResume();
    }
    platform::ResumeWatchFactory factory() {
        return [this](std::function<void()> cb) -> std::unique_ptr<platform::ResumeWatch> {
            std::lock_guard lock(mu);
            onResume = std::move(cb);
            return std::make_unique<TestResumeWatch>();
        };
    }
};

// An emulator, the application's ear and a manager over them.
struct Rig {
    sim::EmulatorBackend emulator;
    RecordingNotifier recorder;
    std::unique_ptr<Manager> manager;

    ~Rig() {
        if (manager) manager->Stop();
        manager.reset();
        EXPECT_EQ(recorder.panics(), 0);
    }

    void start(ManagerOptions options, ModelList models) {
        manager = NewManager(emulator, &recorder, options);
        manager->SetModelList(std::move(models));
        ASSERT_EQ(manager->Start(), "");
    }

    // Both interfaces of a wired mouse; the configuration one is returned, set up before any
    // pass can see it.
    std::shared_ptr<sim::VirtualDevice> plug(const std::function<void(sim::VirtualDevice&)>& setUp) {
        sim::WiredMouse m = sim::makeWiredMouse("sim/mouse0", kFactory);
        emulator.plug(m.pointer, m.pointerFirmware);
        auto plugged = emulator.plug(m.config, m.firmware);
        if (setUp) setUp(*plugged);
        return plugged;
    }

    // The last list of unusable interfaces the application was told about (empty when none).
    std::vector<UnusableDevice> lastReported() const {
        auto all = recorder.unusable();
        return all.empty() ? std::vector<UnusableDevice>{} : all.back();
    }
};

// Short passes, and no watch of the real system.
const ManagerOptions kQuick{.refreshInterval = 20ms, .watchHotplug = false, .watchResume = nullptr};

TEST(UnusableDevices, EachKindOfUnusableMouseIsReportedWithItsReasonAndNotListed) {
    struct Case {
        const char* what;
        std::function<void(sim::VirtualDevice&)> setUp;
        bool modelKnown;
        const char* reason;
    } cases[] = {
        {"open refused by the system", [](sim::VirtualDevice& d) { d.denyAccess(true); }, true, kReasonPermission},
        {"opens but never answers", [](sim::VirtualDevice& d) { d.mute(true); }, true, kReasonNoAnswer},
        {"answers with firmware no model has", nullptr, false, kReasonUnknownModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        auto cfg = rig.plug(c.setUp);
        ModelList models;
        if (c.modelKnown) models.push_back(knownMouse());
        rig.start(kQuick, models);

        ASSERT_TRUE(rig.recorder.waitUnusable(1));
        const std::vector<UnusableDevice> reported = rig.lastReported();
        ASSERT_EQ(reported.size(), 1u);  // the pointer interface is not ours to probe
        EXPECT_EQ(reported[0].Path, cfg->info().Path);
        EXPECT_EQ(reported[0].Reason, c.reason);
        EXPECT_EQ(reported[0].Driver, "Mouse");
        EXPECT_EQ(reported[0].VendorID, cfg->info().VendorID);
        const bool answered = std::string(c.reason) == kReasonUnknownModel;
        EXPECT_EQ(reported[0].FWID, answered ? kFactory.FWID : 0u);
        EXPECT_EQ(reported[0].FWVersion, answered ? kFactory.FWVersion : 0u);
        EXPECT_EQ(rig.manager->GetUnusableDevices().size(), 1u);
        EXPECT_TRUE(rig.manager->GetDeviceList()->empty());
    }
}

TEST(UnusableDevices, ARefusedMouseIsListedOnceAccessIsGrantedAndItsReasonGoes) {
    Rig rig;
    auto& recorder = rig.recorder;
    auto cfg = rig.plug([](sim::VirtualDevice& d) { d.denyAccess(true); });
    rig.start(kQuick, {knownMouse()});
    auto& manager = rig.manager;
    auto lastReported = [&] { return rig.lastReported(); };
    ASSERT_TRUE(recorder.waitUnusable(1));
    EXPECT_EQ(lastReported().at(0).Reason, kReasonPermission);

    cfg->denyAccess(false);  // the udev rule was installed
    ASSERT_TRUE(recorder.waitLists(1));
    ASSERT_TRUE(recorder.waitUnusable(2));
    EXPECT_TRUE(lastReported().empty());
    EXPECT_TRUE(manager->GetUnusableDevices().empty());
    ASSERT_NE(manager->GetDeviceData(cfg->info().Path), nullptr);
    // Reported once each way, not once a pass.
    EXPECT_EQ(recorder.unusable().size(), 2u);
}

TEST(UnusableDevices, AMouseSilentForOnePassIsNotReportedAndIsListedWhenItAnswers) {
    Rig rig;
    // Still starting up when the first pass asks who it is.
    auto cfg = rig.plug([](sim::VirtualDevice& d) { d.mute(true); });
    rig.start({.refreshInterval = std::chrono::hours(1), .watchHotplug = false, .watchResume = nullptr},
              {knownMouse()});
    // Every attempt of the first question went unanswered.
    ASSERT_TRUE(telvik::testing::eventually([&] { return cfg->writeCalls() >= 3; }));
    cfg->mute(false);
    rig.manager->RefreshNow();
    ASSERT_TRUE(rig.recorder.waitLists(1));
    EXPECT_NE(rig.manager->GetDeviceData(cfg->info().Path), nullptr);
    EXPECT_TRUE(rig.recorder.unusable().empty());
    EXPECT_TRUE(rig.manager->GetUnusableDevices().empty());
}

TEST(ResumeFromSleep, ReprobesAtOnceAndTheMouseResetBySleepIsListedAgain) {
    ResumeSwitch resume;
    Rig rig;
    auto& recorder = rig.recorder;
    auto& manager = rig.manager;
    auto cfg = rig.plug(nullptr);
    // A pause no test waits out: only the resume can bring the next passes.
    rig.start({.refreshInterval = std::chrono::hours(1), .watchHotplug = false, .watchResume = resume.factory()},
              {knownMouse()});
    ASSERT_TRUE(recorder.waitLists(1));
    const auto before = manager->GetDeviceData(cfg->info().Path);
    ASSERT_NE(before, nullptr);

    // The suspend resets the USB device: every handle of the host is dead afterwards.
    cfg->unplug();
    cfg->replug();
    resume.raise();

    ASSERT_TRUE(telvik::testing::eventually([&] {
        auto now = manager->GetDeviceData(cfg->info().Path);
        return now && now != before && now->Device && now->Device->IsRun();
    }));
    EXPECT_FALSE(before->Device->IsRun());
    EXPECT_EQ(cfg->openHandles(), 1u);  // the new session's; the dead one is closed
}

}  // namespace
}  // namespace telvik::driver::manager
