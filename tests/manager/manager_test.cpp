// The device manager against emulated mice: discovery, model matching, retirement,
// unsolicited reports and routing, with the real mouse driver and session.
#include "driver/manager/manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/emulator.hpp"
#include "sim/mouse/mouse_firmware.hpp"
#include "tests/support/recording_notifier.hpp"

namespace telvik::driver::manager {
namespace {

using namespace std::chrono_literals;

// Waits are generous: they bound a hang, they do not measure speed.
constexpr auto kBound = 10s;

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds bound = kBound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The application's side: every list and state change the manager reports, in order.
using Recorder = telvik::testing::RecordingNotifier;

// Holds the caller inside a call until the test lets it go.
class Gate {
public:
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
        entered_ = false;
    }
    void passThrough() {
        std::unique_lock lock(mutex_);
        if (!armed_) return;
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !armed_; });
    }
    bool waitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kBound, [this] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        armed_ = false;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool entered_ = false;
};

// The emulator as the manager sees it, with a few handles for the test: it counts
// enumerations (so a test knows passes went by), can hold an enumeration (a refresh pass in
// progress, with the manager lock held), can hold the writes on one interface (an operation
// in the middle of its traffic) and can refuse one numbered open of a path.
class TestBackend final : public hid::HidBackend {
public:
    sim::EmulatorBackend emulator;
    Gate enumeration;
    Gate writes;

    std::vector<HidDeviceInfo> Enumerate(std::uint16_t vendorID, std::uint16_t productID) override {
        enumeration.passThrough();
        auto found = emulator.Enumerate(vendorID, productID);
        ++enumerations_;
        return found;
    }

    hid::OpenResult Open(const std::string& path) override {
        {
            std::lock_guard lock(mutex_);
            if (path == refusedPath_ && ++opens_ == refusedOpen_) return {nullptr, hid::kErrOpenFailed};
        }
        hid::OpenResult r = emulator.Open(path);
        if (r.device && path == gatedPath_) r.device = std::make_unique<GatedHandle>(std::move(r.device), writes);
        return r;
    }

    std::size_t enumerations() const { return enumerations_; }
    // Set before the path is first opened.
    void gateWritesOf(const std::string& path) { gatedPath_ = path; }
    void refuseOpen(const std::string& path, int nth) {
        std::lock_guard lock(mutex_);
        refusedPath_ = path;
        refusedOpen_ = nth;
        opens_ = 0;
    }

private:
    class GatedHandle final : public hid::HidDevice {
    public:
        GatedHandle(std::unique_ptr<hid::HidDevice> inner, Gate& gate) : inner_(std::move(inner)), gate_(gate) {}
        hid::IoResult Write(std::span<const std::uint8_t> report) override {
            gate_.passThrough();
            return inner_->Write(report);
        }
        hid::IoResult Read(std::span<std::uint8_t> buffer, int timeoutMs) override {
            return inner_->Read(buffer, timeoutMs);
        }
        void Close() override { inner_->Close(); }

    private:
        std::unique_ptr<hid::HidDevice> inner_;
        Gate& gate_;
    };

    std::atomic<std::size_t> enumerations_{0};
    std::string gatedPath_;
    std::mutex mutex_;
    std::string refusedPath_;
    int refusedOpen_ = 0;
    int opens_ = 0;
};

std::shared_ptr<const Model> model(std::string id, std::uint32_t fwid, std::uint16_t version) {
    auto m = std::make_shared<Model>();
    m->ModelID = std::move(id);
    m->Name = "TELVIK test model";
    m->Type = "mouse";
    m->FWID = fwid;
    m->FWVersion = version;
    return m;
}

const sim::mouse::MouseFactory kFactory{};

// The application's side as the manager calls it: everything reaches the recorder, and a list
// announcement can be held inside its call (a page that has not taken it yet).
class HeldLists final : public DriverNotifier {
public:
    HeldLists(Recorder& recorder, Gate& gate) : recorder_(recorder), gate_(gate) {}
    void Panic() override { recorder_.Panic(); }
    void DeviceChanged(const std::string& key, const DeviceInfo& info) override { recorder_.DeviceChanged(key, info); }
    void DeviceListChanged(const DeviceMap& list) override {
        gate_.passThrough();
        recorder_.DeviceListChanged(list);
    }
    void UpgradeProgress(const std::string& key, std::int64_t percent) override { recorder_.UpgradeProgress(key, percent); }
    void UnusableDevicesChanged(const std::vector<UnusableDevice>& list) override {
        recorder_.UnusableDevicesChanged(list);
    }

private:
    Recorder& recorder_;
    Gate& gate_;
};

class ManagerTest : public ::testing::Test {
protected:
    // Most tests are not about the pause between passes and use a short one.
    void SetUp() override { makeManager({.refreshInterval = 20ms, .watchHotplug = false}); }

    void TearDown() override {
        backend.enumeration.release();
        backend.writes.release();
        lists.release();
        manager.reset();
        EXPECT_EQ(recorder.panics(), 0);
    }

    void makeManager(ManagerOptions options) {
        manager.reset();
        manager = NewManager(backend, &notifier, options);
        manager->SetModelList(models);
        passEnumerations = 0;
        for (const auto& d : NewDrivers(backend.emulator))
            if (auto ids = d->Info().IDTtable) passEnumerations += ids->size();
    }

    sim::WiredMouse plug(const std::string& name) {
        sim::WiredMouse m = sim::makeWiredMouse(name, kFactory);
        backend.emulator.plug(m.pointer, m.pointerFirmware);
        backend.emulator.plug(m.config, m.firmware);
        return m;
    }

    // Lets at least n whole passes go by.
    void passes(int n) {
        const std::size_t target = backend.enumerations() + (n + 1) * passEnumerations;
        ASSERT_TRUE(eventually([&] {
            manager->RefreshNow();
            return backend.enumerations() >= target;
        }));
    }

    bool listed(const std::string& key) { return manager->GetDeviceData(key) != nullptr; }

    ModelList models{model("0x00710012", kFactory.FWID, kFactory.FWVersion)};
    TestBackend backend;
    Recorder recorder;
    Gate lists;
    HeldLists notifier{recorder, lists};
    std::unique_ptr<Manager> manager;
    std::size_t passEnumerations = 0;
};

TEST_F(ManagerTest, WithoutDevicesTheListStaysEmptyAndNothingIsReported) {
    ASSERT_EQ(manager->Start(), "");
    EXPECT_EQ(manager->Start(), "Driver.Manager already started");
    passes(3);
    EXPECT_TRUE(manager->GetDeviceList()->empty());
    EXPECT_EQ(recorder.listCount(), 0u);
    EXPECT_EQ(manager->Stop(), "");
    EXPECT_EQ(manager->Stop(), "manager already stopped");
}

TEST_F(ManagerTest, PluggedMouseIsListedWithinASecondAndUnpluggedMouseIsDropped) {
    makeManager({});  // the one-second pause between passes
    ASSERT_EQ(manager->Start(), "");
    // Plugged after the first pass, so the periodic pass has to find it.
    ASSERT_TRUE(eventually([&] { return backend.enumerations() >= passEnumerations; }));
    auto mouse = plug("sim/mouse0");
    const std::string key = mouse.config.Path;

    ASSERT_TRUE(eventually([&] { return recorder.listCount() >= 1; }, 5s));
    const DeviceMap first = recorder.lists()[0];
    ASSERT_EQ(first.size(), 1u);  // the pointer interface is not claimed
    const auto rec = first.at(key);
    EXPECT_EQ(rec->Model, models[0]);
    EXPECT_EQ(rec->HID->Path, key);
    ASSERT_NE(rec->Info, nullptr);
    EXPECT_EQ(rec->Info->FWID, kFactory.FWID);
    ASSERT_NE(rec->Device, nullptr);
    EXPECT_TRUE(rec->Device->IsRun());
    EXPECT_EQ(manager->GetDeviceData(key), rec);
    // The probe's handle is closed again; the session keeps one.
    EXPECT_EQ(backend.emulator.find(key)->openHandles(), 1u);

    // A listed device costs no traffic in later passes.
    const std::size_t writes = backend.emulator.find(key)->writeCalls();
    passes(2);
    EXPECT_EQ(backend.emulator.find(key)->writeCalls(), writes);
    EXPECT_EQ(recorder.listCount(), 1u);

    backend.emulator.unplug(key);
    backend.emulator.unplug(mouse.pointer.Path);
    ASSERT_TRUE(eventually([&] { return recorder.listCount() >= 2; }, 5s));
    EXPECT_TRUE(recorder.lists()[1].empty());
    EXPECT_FALSE(rec->Device->IsRun());
    EXPECT_EQ(rec->Device->Close(), "drvice already close");
    passes(2);
    EXPECT_EQ(recorder.listCount(), 2u);
    EXPECT_TRUE(manager->GetDeviceList()->empty());
}

TEST(FindModel, PrefersTheRealFirmwareIdentityAndComparesOnlyTheVersionLowByte) {
    const ModelList models{model("a", 0x100, 0x0101), model("b", 0x200, 0x0302), model("c", 0x100, 0x0202),
                           model("d", 0x200, 0x0102)};
    struct Case {
        std::uint32_t fwid, realFWID;
        std::uint16_t version;
        const char* expected;  // null: no model
    } cases[] = {
        {0x100, 0, 0x0001, "a"},      // high byte of the version does not count
        {0x100, 0, 0x0002, "c"},
        {0x100, 0, 0x0003, nullptr},  // low byte matches no entry of that FWID
        {0x200, 0, 0x0002, "b"},      // two entries match: the first wins
        {0x100, 0x200, 0x0002, "b"},  // the real identity comes first
        {0x200, 0x100, 0x0001, "a"},
        {0x100, 0x300, 0x0001, "a"},  // an unknown real identity falls back to FWID
        {0x300, 0, 0x0001, nullptr},
    };
    for (const Case& c : cases) {
        DeviceInfo info;
        info.FWID = c.fwid;
        info.RealFWID = c.realFWID;
        info.FWVersion = c.version;
        auto m = findModel(models, info);
        SCOPED_TRACE(::testing::Message() << std::hex << c.fwid << "/" << c.realFWID << "/" << c.version);
        if (c.expected == nullptr) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->ModelID, c.expected);
        }
    }
}

TEST_F(ManagerTest, TheModelListDecidesWhetherAndAsWhatAMouseIsListed) {
    const std::uint32_t fwid = kFactory.FWID;
    const std::uint16_t version = kFactory.FWVersion;
    const std::uint16_t otherLow = version ^ 0x0001;
    const std::uint16_t otherHigh = version ^ 0x0300;
    struct Case {
        const char* name;
        ModelList models;
        const char* expected;  // null: not listed
    } cases[] = {
        {"version low byte matches no entry",
         {model("lowbyte", fwid, otherLow), model("otherfwid", fwid + 1, version)}, nullptr},
        {"high byte is ignored", {model("highbyte", fwid, otherHigh)}, "highbyte"},
        {"first of three sharing an FWID",
         {model("skipped", fwid, otherLow), model("first", fwid, version), model("second", fwid, otherHigh),
          model("third", fwid, version)},
         "first"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        models = c.models;
        makeManager({.refreshInterval = 20ms, .watchHotplug = false});
        auto mouse = plug("sim/mouse0");
        const std::size_t listEvents = recorder.listCount();
        ASSERT_EQ(manager->Start(), "");
        if (c.expected != nullptr) {
            ASSERT_TRUE(eventually([&] { return listed(mouse.config.Path); }));
            EXPECT_EQ(manager->GetDeviceData(mouse.config.Path)->Model->ModelID, c.expected);
        } else {
            passes(2);
            const std::size_t probes = backend.emulator.find(mouse.config.Path)->writeCalls();
            EXPECT_GT(probes, 0u);
            passes(2);
            // Not listed, and asked again in every pass.
            EXPECT_GT(backend.emulator.find(mouse.config.Path)->writeCalls(), probes);
            EXPECT_TRUE(manager->GetDeviceList()->empty());
            EXPECT_EQ(recorder.listCount(), listEvents);
        }
        ASSERT_EQ(manager->Stop(), "");
        backend.emulator.unplug(mouse.config.Path);
        backend.emulator.unplug(mouse.pointer.Path);
    }
}

TEST_F(ManagerTest, MouseWhoseReaderEndedIsDroppedForOnePassThenListedAnew) {
    // Passes only when asked for: each step below is one pass.
    makeManager({.refreshInterval = std::chrono::hours(1), .watchHotplug = false});
    auto mouse = plug("sim/mouse0");
    const std::string key = mouse.config.Path;
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] { return recorder.listCount() == 1; }));
    const auto before = manager->GetDeviceData(key);
    ASSERT_TRUE(before && before->Device && before->Device->IsRun());

    // A glitch on the cable: the reader's read fails and it ends; the interface stays.
    auto vd = backend.emulator.find(key);
    vd->unplug();
    vd->replug();
    ASSERT_TRUE(eventually([&] { return !before->Device->IsRun(); }));

    manager->RefreshNow();
    ASSERT_TRUE(eventually([&] { return recorder.listCount() == 2; }));
    EXPECT_FALSE(recorder.lists()[1].contains(key));
    EXPECT_EQ(before->Device->Close(), "drvice already close");

    manager->RefreshNow();
    ASSERT_TRUE(eventually([&] { return recorder.listCount() == 3; }));
    const auto after = recorder.lists()[2].at(key);
    ASSERT_NE(after->Device, nullptr);
    EXPECT_NE(after->Device, before->Device);
    EXPECT_TRUE(after->Device->IsRun());
    EXPECT_EQ(vd->openHandles(), 1u);
}

TEST_F(ManagerTest, RoutingWithoutASessionFailsAtOnceWithoutTraffic) {
    // The second open of the first mouse is the session's, after a successful probe.
    auto lost = plug("sim/mouse0");
    auto good = plug("sim/mouse1");
    backend.refuseOpen(lost.config.Path, 2);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] { return manager->GetDeviceList()->size() == 2; }));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The failed open is reported on standard output; the device stays listed.
    EXPECT_NE(out.find(lost.config.Path), std::string::npos) << out;
    EXPECT_NE(out.find(hid::kErrOpenFailed), std::string::npos) << out;
    EXPECT_EQ(manager->GetDeviceData(lost.config.Path)->Device, nullptr);

    auto vLost = backend.emulator.find(lost.config.Path);
    auto vGood = backend.emulator.find(good.config.Path);
    vLost->clearWrites();
    vGood->clearWrites();
    const std::size_t lostCalls = vLost->writeCalls(), goodCalls = vGood->writeCalls();
    for (const std::string& key : {std::string("sim/nothing"), lost.config.Path}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(manager->SetLEDEffect(key, LEDEffect{}));
        EXPECT_TRUE(manager->GetCustomLE(key).empty());
        EXPECT_FALSE(manager->SetCustomLE(key, {LEDDefine{0, "#ff0000"}}));
        EXPECT_FALSE(manager->UpdateLE(key, {LEDDefine{0, "#ff0000"}}));
        EXPECT_FALSE(manager->SetMode(key, 1));
        EXPECT_TRUE(manager->GetDPI(key).empty());
        EXPECT_FALSE(manager->SetDPI(key, {DPI{0, 800, 0x0F}}, {0, 0, 0, 0}));
        EXPECT_FALSE(manager->SetReportRate(key, {1, 1, 1, 1}, {1, 1, 1, 1}));
        EXPECT_FALSE(manager->SetAdvanceSetting(key, AdvanceSetting{}));
        EXPECT_FALSE(manager->GetConfigData(key).has_value());
        EXPECT_FALSE(manager->SetConfigData(key, ConfigData{}));
        EXPECT_FALSE(manager->SetKeyDefine(key, Profile{}));
        EXPECT_FALSE(manager->Reset(key));
        EXPECT_FALSE(manager->UpgradeFireware(key, "firmware.bin"));
        EXPECT_EQ(manager->GetDeviceData("sim/nothing"), nullptr);
    }
    EXPECT_EQ(vLost->writeCalls(), lostCalls);
    EXPECT_EQ(vGood->writeCalls(), goodCalls);
    // The routed path works where there is a session.
    EXPECT_FALSE(manager->GetDPI(good.config.Path).empty());
}

TEST_F(ManagerTest, BootCountAndBootDeviceGoByDriverName) {
    auto a = plug("sim/mouse0");
    auto b = plug("sim/mouse1");
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] { return manager->GetDeviceList()->size() == 2; }));
    EXPECT_EQ(manager->GetBootCount("Mouse"), 2u);
    EXPECT_EQ(manager->GetBootCount("BootV1"), 0u);
    EXPECT_EQ(manager->GetBootCount("KB"), 0u);
    auto any = manager->GetBootDevice("Mouse");
    ASSERT_NE(any, nullptr);
    EXPECT_TRUE(any->HID->Path == a.config.Path || any->HID->Path == b.config.Path);
    EXPECT_EQ(manager->GetBootDevice("BootV1"), nullptr);
}

TEST_F(ManagerTest, DPIButtonPressesReachTheApplicationInOrder) {
    auto mouse = plug("sim/mouse0");
    const std::string key = mouse.config.Path;
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] { return listed(key); }));
    const auto listedInfo = manager->GetDeviceData(key)->Info;

    // A report for a key that is not listed is dropped.
    manager->ReadData("sim/unknown", DeviceInfo{});
    auto vd = backend.emulator.find(key);
    std::vector<std::uint8_t> stages;
    for (int i = 0; i < 6; ++i) {
        mouse.firmware->pressDPIButton(*vd);
        stages.push_back(mouse.firmware->state().Modes[0].DPIStage);
    }
    ASSERT_TRUE(eventually([&] { return recorder.changes().size() >= stages.size(); }));
    passes(1);
    const auto changes = recorder.changes();
    ASSERT_EQ(changes.size(), stages.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].first, key);
        ASSERT_TRUE(changes[i].second.DPILevels.has_value());
        EXPECT_EQ(changes[i].second.DPILevels->at(0), stages[i]) << "report " << i;
    }
    // The listed record follows the device's reports: a page that reloads the list sees
    // the stage the mouse is in now.
    const auto current = manager->GetDeviceData(key)->Info;
    ASSERT_TRUE(current && current->DPILevels.has_value());
    EXPECT_EQ(current->DPILevels->at(0), stages.back());
    EXPECT_EQ(current->FWID, listedInfo->FWID);
    EXPECT_EQ(recorder.listCount(), 1u);
}

// A list announced late (its task waited for the page) carries the states reported since the
// change was queued: it never takes a record back to an older state the page already left.
TEST_F(ManagerTest, AListAnnouncedLateCarriesTheStateReportedMeanwhile) {
    plug("sim/mouse0");
    lists.arm();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(lists.waitEntered());  // the first list is held on its way out
    auto second = plug("sim/mouse1");
    const std::string key = second.config.Path;
    ASSERT_TRUE(eventually([&] { return listed(key); }));  // its list waits behind the first
    second.firmware->pressDPIButton(*backend.emulator.find(key));
    ASSERT_TRUE(recorder.waitChanges(1));
    const auto stage = second.firmware->state().Modes[second.firmware->state().Mode].DPIStage;
    lists.release();
    ASSERT_TRUE(recorder.waitLists(2));
    const auto sent = recorder.lists().back();
    ASSERT_TRUE(sent.contains(key));
    const auto& info = sent.at(key)->Info;
    ASSERT_TRUE(info && info->DPILevels.has_value());
    EXPECT_EQ(info->DPILevels->at(info->Mode), stage);
}

TEST_F(ManagerTest, SetOperationsLeaveTheDeviceStateInTheList) {
    auto mouse = plug("sim/mouse0");
    const std::string key = mouse.config.Path;
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] { return listed(key); }));

    LEDEffect effect = manager->GetDeviceData(key)->Info->LEDEffect;
    effect.BLMode = effect.BLMode == 2 ? 3 : 2;
    effect.Color = effect.Color == 4 ? 5 : 4;
    ASSERT_TRUE(manager->SetLEDEffect(key, effect));
    EXPECT_EQ(manager->GetDeviceList()->at(key)->Info->LEDEffect, effect);
    ASSERT_TRUE(manager->SetMode(key, 2));
    EXPECT_EQ(manager->GetDeviceData(key)->Info->Mode, 2);
    // The session and identity stay those of the listed record, and a pass keeps the state.
    EXPECT_NE(manager->GetDeviceData(key)->Device, nullptr);
    passes(2);
    EXPECT_EQ(manager->GetDeviceData(key)->Info->LEDEffect, effect);
    EXPECT_EQ(manager->GetDeviceData(key)->Info->Mode, 2);

    // Listed anew after a replug: what the device says then.
    backend.emulator.unplug(mouse.config.Path);
    backend.emulator.unplug(mouse.pointer.Path);
    ASSERT_TRUE(eventually([&] {
        manager->RefreshNow();
        return !listed(key);
    }));
    auto again = plug("sim/mouse0");
    ASSERT_TRUE(eventually([&] { return listed(key); }));
    EXPECT_EQ(manager->GetDeviceData(key)->Info->Mode, again.firmware->state().Mode);
}

TEST_F(ManagerTest, OperationsOnTwoMiceRunInParallelWhileARefreshPassRuns) {
    auto a = plug("sim/mouse0");
    auto b = plug("sim/mouse1");
    backend.gateWritesOf(a.config.Path);
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] { return manager->GetDeviceList()->size() == 2; }));

    // A pass stops inside its enumeration, holding the manager lock.
    backend.enumeration.arm();
    manager->RefreshNow();
    ASSERT_TRUE(backend.enumeration.waitEntered());

    // An operation on mouse A stops in the middle of its traffic, holding A's session lock.
    backend.writes.arm();
    LEDEffect effect;
    effect.BLMode = 2;
    effect.Brightness = 3;
    effect.Speed = 2;
    effect.Color = 4;
    auto onA = std::async(std::launch::async, [&] { return manager->SetLEDEffect(a.config.Path, effect); });
    ASSERT_TRUE(backend.writes.waitEntered());

    // Meanwhile mouse B answers, and the list can be read.
    EXPECT_FALSE(manager->GetDPI(b.config.Path).empty());
    EXPECT_TRUE(manager->SetMode(b.config.Path, 2));
    EXPECT_EQ(manager->GetDeviceList()->size(), 2u);
    EXPECT_NE(manager->GetDeviceData(a.config.Path), nullptr);
    EXPECT_EQ(onA.wait_for(0s), std::future_status::timeout);

    backend.writes.release();
    EXPECT_TRUE(onA.get());
    backend.enumeration.release();
    EXPECT_EQ(a.firmware->state().LED.Mode, 2);
    EXPECT_EQ(b.firmware->state().Mode, 2);
    passes(1);
    EXPECT_EQ(recorder.listCount(), 1u);
}

TEST_F(ManagerTest, StopClosesEverySessionAndStartFindsTheDevicesAgain) {
    auto mouse = plug("sim/mouse0");
    const std::string key = mouse.config.Path;
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] { return listed(key); }));
    const auto before = manager->GetDeviceData(key);

    ASSERT_EQ(manager->Stop(), "");
    EXPECT_FALSE(before->Device->IsRun());
    EXPECT_EQ(before->Device->Close(), "drvice already close");
    EXPECT_EQ(backend.emulator.find(key)->openHandles(), 0u);

    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] {
        auto rec = manager->GetDeviceData(key);
        return rec && rec->Device && rec->Device != before->Device && rec->Device->IsRun();
    }));
}

}  // namespace
}  // namespace telvik::driver::manager
