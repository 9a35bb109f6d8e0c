// The device manager with an emulated dongle and its paired wireless mouse: the two entries,
// a mouse that comes online after being listed, link and battery changes, and unplugging.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "driver/dongle/dongle_mouse_link.hpp"
#include "driver/mouse/mouse_device.hpp"
#include "driver/manager/manager.hpp"
#include "sim/dongle/dongle_firmware.hpp"
#include "sim/emulator.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_notifier.hpp"

namespace telvik::driver::manager {
namespace {

using namespace std::chrono_literals;
using telvik::testing::eventually;
using telvik::testing::RecordingNotifier;

// The FWID is what ties a model to a device in these tests. Each call makes a new object, so
// comparing the pointers later shows which list entry the manager picked.
std::shared_ptr<const Model> model(std::string id, std::string type, std::uint32_t fwid, std::uint16_t version) {
    auto m = std::make_shared<Model>();
    m->ModelID = std::move(id);
    m->Name = "TELVIK test model";
    m->Type = std::move(type);
    m->FWID = fwid;
    m->FWVersion = version;
    return m;
}

class DongleManager : public ::testing::Test {
protected:
    void SetUp() override {
        manager = NewManager(backend, &recorder, {.refreshInterval = 20ms, .watchHotplug = false});
        manager->SetModelList(models);
    }
    void TearDown() override {
        // The manager goes first, so nothing can report a panic after the count has been read.
        manager.reset();
        EXPECT_EQ(recorder.panics(), 0);
    }

    void plug() {
        plugged = sim::plugDongle(backend);
        key = plugged.config->info().Path;
        // The mouse has no path of its own. Its key is the dongle's path with a suffix, and this
        // has to match the key the manager builds.
        mouseKey = key + "_mouse";
    }

    // A wired mouse beside the receiver, its model listed too.
    sim::PluggedMouse plugWiredMouse() {
        ModelList both = models;
        both.push_back(model("0x00710012", "Mouse", 0x00710012, 0x0102));
        manager->SetModelList(both);
        return sim::plugWiredMouse(backend, "sim/wired0");
    }

    // The last DeviceChanged under `k` after the first `from` changes, or null.
    std::optional<DeviceInfo> lastChange(const std::string& k, std::size_t from = 0) {
        // Later matches overwrite earlier ones, so the newest change wins. With `from` set to the
        // number of changes before an action, older reports cannot satisfy a wait. If `from` is at
        // or past the end, the result is empty.
        std::optional<DeviceInfo> found;
        auto changes = recorder.changes();
        for (std::size_t i = from; i < changes.size(); ++i)
            if (changes[i].first == k) found = changes[i].second;
        return found;
    }

    // The wireless mouse's model differs from the wired one in FWID only; its version in the
    // list is not the mouse's (a paired mouse is matched by FWID alone).
    ModelList models{model("0x00710106", "Mouse", 0x00710106, 0x0499), model("0x01660003", "Dongle", 0x01660003, 0x0602)};
    // The manager is declared after the backend and recorder it uses, so it is also destroyed
    // before them.
    sim::EmulatorBackend backend;
    RecordingNotifier recorder;
    std::unique_ptr<Manager> manager;
    sim::PluggedDongle plugged;
    std::string key, mouseKey;
};

TEST_F(DongleManager, TheDongleAndItsMouseAreListedTogether) {
    plug();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(recorder.waitLists(1));
    const DeviceMap list = recorder.lists()[0];
    ASSERT_EQ(list.size(), 2u);  // the receiver's pointer interface is not claimed

    const auto dongleRec = list.at(key);
    EXPECT_EQ(dongleRec->Model, models[1]);
    EXPECT_FALSE(dongleRec->RFDevice);
    ASSERT_TRUE(dongleRec->Device);
    EXPECT_TRUE(dongleRec->Device->IsRun());

    const auto mouseRec = list.at(mouseKey);
    EXPECT_TRUE(mouseRec->RFDevice);
    EXPECT_EQ(mouseRec->Dongle, key);
    EXPECT_EQ(mouseRec->Model, models[0]);
    EXPECT_EQ(mouseRec->HID, dongleRec->HID);
    ASSERT_TRUE(std::dynamic_pointer_cast<mouse::MouseDevice>(mouseRec->Device));
    ASSERT_TRUE(mouseRec->Info);
    EXPECT_EQ(mouseRec->Info->FWID, 0x00710106u);
    ASSERT_TRUE(mouseRec->Info->SensorInfo);
    EXPECT_EQ(mouseRec->Info->SensorInfo->Name, "S205");
    // Identity and link state of the mouse are the dongle's.
    EXPECT_EQ(mouseRec->Info->Mouse, dongleRec->Info->Mouse);
    EXPECT_EQ(mouseRec->Info->Mouse.DeviceID, plugged.mouse->factory().DeviceID);
    EXPECT_TRUE(mouseRec->Info->Mouse.Online);
    EXPECT_EQ(mouseRec->Info->Mouse.Battery, 74);

    // Operations on the mouse's key go through the dongle.
    const auto stages = manager->GetDPI(mouseKey);
    ASSERT_EQ(stages.size(), 8u);
    EXPECT_EQ(stages[0].DPI, 800);
    EXPECT_TRUE(manager->SetMode(mouseKey, 3));
    EXPECT_EQ(plugged.mouse->state().Mode, 3);
    EXPECT_EQ(manager->GetBootCount("Dongle"), 2u);
}

TEST_F(DongleManager, AMouseOfflineWhenListedGetsASessionWhenItComesOnline) {
    plug();
    // Has to come before Start, otherwise the first pass could already find the mouse online.
    plugged.firmware->setMouseInRange(false);
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(recorder.waitLists(1));
    auto offline = manager->GetDeviceData(mouseKey);
    ASSERT_TRUE(offline);
    // An offline mouse keeps its entry, but with neither Info nor Device. Code that uses such an
    // entry has to check both for null.
    EXPECT_FALSE(offline->Info);
    EXPECT_FALSE(offline->Device);
    EXPECT_FALSE(manager->GetDeviceData(key)->Info->Mouse.Online);

    plugged.firmware->setMouseInRange(true);
    // Waits for both keys, since the dongle and the mouse are reported as separate changes and one
    // may arrive before the other.
    ASSERT_TRUE(eventually([&] { return lastChange(key) && lastChange(mouseKey); }));
    auto online = manager->GetDeviceData(mouseKey);
    ASSERT_TRUE(online->Device);
    ASSERT_TRUE(online->Info);
    EXPECT_EQ(online->Info->FWID, 0x00710106u);
    EXPECT_TRUE(online->Info->Mouse.Online);
    EXPECT_TRUE(lastChange(mouseKey)->Mouse.Online);
    EXPECT_TRUE(lastChange(key)->Mouse.Online);
    EXPECT_TRUE(manager->GetDeviceData(key)->Info->Mouse.Online);
    // Still the same list: a state change is no list change.
    EXPECT_EQ(recorder.listCount(), 1u);
}

TEST_F(DongleManager, LinkAndBatteryChangesReachBothKeys) {
    plug();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(recorder.waitLists(1));

    struct Step {
        const char* what;
        std::function<void()> change;
        bool online, charge;
        std::uint8_t battery;
    } steps[] = {
        {"battery", [&] { plugged.firmware->setMouseBattery(33, false); }, true, false, 33},
        {"charging", [&] { plugged.firmware->setMouseBattery(34, true); }, true, true, 34},
        {"out of range", [&] { plugged.firmware->setMouseInRange(false); }, false, true, 34},
        {"back", [&] { plugged.firmware->setMouseInRange(true); }, true, true, 34},
    };
    for (const Step& s : steps) {
        const std::size_t from = recorder.changes().size();
        s.change();
        ASSERT_TRUE(eventually([&] {
            auto d = lastChange(key, from), m = lastChange(mouseKey, from);
            return d && m && d->Mouse.Online == s.online && d->Mouse.Battery == s.battery;
        })) << s.what;
        for (const std::string& k : {key, mouseKey}) {
            auto c = lastChange(k, from);
            EXPECT_EQ(c->Mouse.Online, s.online) << s.what << " " << k;
            EXPECT_EQ(c->Mouse.Charge, s.charge) << s.what << " " << k;
            EXPECT_EQ(c->Mouse.Battery, s.battery) << s.what << " " << k;
        }
        const auto stored = manager->GetDeviceData(key)->Info->Mouse;
        EXPECT_EQ(stored.Battery, s.battery) << s.what;
        EXPECT_EQ(stored.DeviceID, plugged.mouse->factory().DeviceID) << s.what;
    }

    // The keyboard's link travels in the dongle's entry only.
    const std::size_t from = recorder.changes().size();
    plugged.firmware->setKeyboardLink({true, true, 20});
    ASSERT_TRUE(eventually([&] { return lastChange(key, from) && lastChange(key, from)->KB.Battery == 20; }));
    EXPECT_TRUE(lastChange(key, from)->KB.Charge);
    EXPECT_TRUE(manager->GetDeviceData(key)->Info->KB.Charge);
    EXPECT_FALSE(manager->GetDeviceData(key + "_kb"));

    // A state report of the mouse (a button pressed on it) reaches the mouse's key. The
    // keyboard's link report above had the mouse asked for its state too; that answer may
    // come around the press, with the mode before it, so the wait is for the new mode.
    const std::size_t beforePress = recorder.changes().size();
    plugged.mouse->pressModeButton(plugged.firmware->mouseRadio());
    const std::uint8_t mode = plugged.mouse->state().Mode;
    std::optional<DeviceInfo> pressed;
    ASSERT_TRUE(eventually([&] {
        const auto changes = recorder.changes();
        for (std::size_t i = beforePress; i < changes.size() && !pressed; ++i)
            if (changes[i].first == mouseKey && changes[i].second.Mode == mode) pressed = changes[i].second;
        return pressed.has_value();
    }));
    EXPECT_EQ(pressed->Mouse.DeviceID, plugged.mouse->factory().DeviceID);
}

TEST_F(DongleManager, ALinkChangeReachesTheMouseWhenItsOwnInformationCannotBeRead) {
    plug();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(recorder.waitLists(1));
    // The mouse's information has to be known before its answers are cut off, or there would be
    // nothing to keep.
    ASSERT_TRUE(eventually([&] { return manager->GetDeviceData(mouseKey)->Info != nullptr; }));

    // The mouse's reads through the dongle go unanswered; the battery report itself is the
    // dongle's own and arrives.
    const std::size_t from = recorder.changes().size();
    // The count is set high so that repeated attempts also go unanswered. Reads then have to run
    // into their timeouts, which is why the wait below allows 20 seconds.
    plugged.config->dropAnswers(1000);
    plugged.firmware->setMouseBattery(12, false);
    ASSERT_TRUE(eventually([&] {
        auto m = lastChange(mouseKey, from);
        return m && m->Mouse.Battery == 12;
    }, 20s));
    auto stored = manager->GetDeviceData(mouseKey)->Info;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Mouse.Battery, 12);
    EXPECT_EQ(stored->FWID, 0x00710106u);  // what was known of the mouse stays
    // Lets answers through again before TearDown takes the manager down.
    plugged.config->dropAnswers(0);
}

TEST_F(DongleManager, AMouseOutOfRangeDelaysNoOtherDevice) {
    // A wired mouse beside the receiver.
    auto wired = plugWiredMouse();
    const std::string wiredKey = wired.config->info().Path;
    plug();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(eventually([&] {
        auto list = manager->GetDeviceList();
        return list->size() == 3 && list->contains(wiredKey) && list->contains(mouseKey) &&
               list->at(mouseKey)->Info != nullptr;
    }));

    // The receiver still counts the mouse online, but the mouse hears nothing any more: its
    // battery report makes the manager ask the mouse for its state, which takes three long
    // radio waits to come to nothing.
    plugged.firmware->radio().setInRange(false);
    const std::size_t from = recorder.changes().size();
    const std::uint64_t relayed = plugged.firmware->state().RelayedRequests;
    plugged.firmware->setMouseBattery(21, false);
    ASSERT_TRUE(eventually([&] {
        auto d = lastChange(key, from);
        return d && d->Mouse.Battery == 21 && plugged.firmware->state().RelayedRequests > relayed;
    }));

    // Meanwhile the wired mouse answers its operation and its own report reaches the
    // application, both before the question to the wireless mouse has come to an end.
    EXPECT_TRUE(manager->SetMode(wiredKey, 2));
    EXPECT_FALSE(lastChange(mouseKey, from)) << "the wired mouse's operation waited for the radio";
    wired.firmware->pressDPIButton(*wired.config);
    ASSERT_TRUE(eventually([&] { return lastChange(wiredKey, from).has_value(); }));
    ASSERT_TRUE(eventually([&] { return lastChange(mouseKey, from).has_value(); }, 20s));
    const auto changes = recorder.changes();
    std::size_t wiredAt = 0, mouseAt = 0;
    for (std::size_t i = from; i < changes.size(); ++i) {
        if (changes[i].first == wiredKey && !wiredAt) wiredAt = i;
        if (changes[i].first == mouseKey && !mouseAt) mouseAt = i;
    }
    EXPECT_LT(wiredAt, mouseAt) << "the wired mouse's report waited behind the radio";

    // The silent mouse keeps what was known of it, with the receiver's link.
    const auto m = lastChange(mouseKey, from);
    EXPECT_EQ(m->Mouse.Battery, 21);
    EXPECT_EQ(m->FWID, 0x00710106u);
    plugged.firmware->radio().setInRange(true);
}

TEST_F(DongleManager, AReceiverOpenedWithItsMouseOutOfRangeDelaysNoOtherDevice) {
    // A wired mouse plugged together with a receiver that still counts its mouse online while
    // the mouse hears nothing: the receiver is listed only once its mouse has been asked for
    // its state, which takes three unanswered radio questions of a long wait each.
    auto wired = plugWiredMouse();
    const std::string wiredKey = wired.config->info().Path;
    plug();
    plugged.firmware->radio().setInRange(false);
    ASSERT_EQ(manager->Start(), "");

    // The wired mouse is listed and answers its operation, one exchange, before the receiver
    // has put the third question to its mouse: the pass asks the radio with nothing of the
    // manager's held and has listed the rest first. (Counted in radio questions: the margin
    // is two of the radio's waits against one exchange with the wired mouse.)
    ASSERT_TRUE(eventually([&] { return manager->GetDeviceData(wiredKey) != nullptr; }));
    EXPECT_TRUE(manager->SetMode(wiredKey, 2));
    const std::uint64_t asked = plugged.firmware->state().RelayedRequests;
    EXPECT_FALSE(manager->GetDeviceData(key)) << "the wired mouse was listed only after the radio";
    EXPECT_LT(asked, 3u) << "the wired mouse's operation waited for the radio";
    EXPECT_EQ(wired.firmware->state().Mode, 2);

    // Then the receiver comes with its mouse in one list: the mouse with its session and, as
    // it said nothing, no state.
    ASSERT_TRUE(eventually([&] { return manager->GetDeviceData(key) != nullptr; }, 20s));
    const auto list = manager->GetDeviceList();
    ASSERT_TRUE(list->contains(mouseKey));
    EXPECT_TRUE(list->at(mouseKey)->Device);
    EXPECT_FALSE(list->at(mouseKey)->Info);
    ASSERT_TRUE(eventually([&] {
        const auto lists = recorder.lists();
        return !lists.empty() && lists.back().contains(key);
    }));
    for (const DeviceMap& l : recorder.lists()) {
        EXPECT_TRUE(l.contains(wiredKey));
        EXPECT_EQ(l.contains(key), l.contains(mouseKey)) << "a receiver listed without its mouse";
    }
    plugged.firmware->radio().setInRange(true);
}

TEST_F(DongleManager, UnpluggingTheDongleDropsBothInTheSamePass) {
    plug();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(recorder.waitLists(1));
    ASSERT_EQ(recorder.lists()[0].size(), 2u);
    // Holds its own reference, so the session can still be examined once the manager has dropped
    // the entry.
    const auto session = manager->GetDeviceData(key)->Device;

    backend.unplug(plugged.config->info().Path);
    backend.unplug(plugged.pointer->info().Path);
    // The second list has to be empty at once. Had the dongle and the mouse been removed in
    // separate passes, it would still hold one of them.
    ASSERT_TRUE(recorder.waitLists(2));
    EXPECT_TRUE(recorder.lists()[1].empty());
    EXPECT_FALSE(session->IsRun());
    // The error shows that the manager has closed the session itself and did not merely forget it.
    EXPECT_EQ(session->Close(), "drvice already close");
    // A key that is no longer listed makes the operation return false.
    EXPECT_FALSE(manager->SetMode(mouseKey, 1));
}

TEST_F(DongleManager, ADongleReplugedBetweenTwoPassesIsHeardAgain) {
    plug();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(recorder.waitLists(1));
    // Out and back at the same path before the next pass: the old handle is gone for good.
    plugged.config->unplug();
    // The path is the same as before, so comparing paths between two passes shows no difference.
    // The manager has to notice by other means that its handle is dead.
    plugged.config->replug();
    const std::size_t from = recorder.changes().size();
    ASSERT_TRUE(eventually([&] {
        // Switches between 40 and 41 on each try, so there is a fresh change to report each time.
        // A single change could be lost if it came before the manager had opened the interface
        // again.
        plugged.firmware->setMouseBattery(plugged.firmware->state().Mouse.Battery == 40 ? 41 : 40, false);
        auto c = lastChange(key, from);
        return c && (c->Mouse.Battery == 40 || c->Mouse.Battery == 41);
    })) << "link reports of the replugged dongle never reach the manager";
    // Commands have to work over the new handle as well, not just incoming reports.
    EXPECT_TRUE(manager->SetMode(mouseKey, 1));
}

TEST_F(DongleManager, AMouseWhoseModelIsUnknownGetsNoEntry) {
    // Replaces the list from SetUp with one that holds the dongle's model alone, before the first
    // pass looks anything up.
    manager->SetModelList({models[1]});
    plug();
    ASSERT_EQ(manager->Start(), "");
    ASSERT_TRUE(recorder.waitLists(1));
    const DeviceMap list = recorder.lists()[0];
    // The dongle is still listed: an unknown mouse costs its own entry but not the receiver's.
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(list.contains(key));
}

}  // namespace
}  // namespace telvik::driver::manager
