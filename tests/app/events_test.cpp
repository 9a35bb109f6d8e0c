// Pushed events and the DPI indicator cache, driven by the emulated mouse's own reports.
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/store/models.hpp"
#include "sim/dongle/dongle_firmware.hpp"
#include "tests/app/app_fixture.hpp"

using namespace telvik;
using namespace telvik::testing;
using ::testing::HasSubstr;

namespace {

using EventsTest = AppFixture;

TEST_F(EventsTest, DPIButtonPressShowsTheNewResolutionOnce) {
    setDPIWindow(true);
    makeReady();
    // The first sighting fills the cache without showing anything.
    EXPECT_TRUE(dpiWindow.sent("DPIWindow").empty());
    // Its presence shows that the cache was filled by the listing, so the press below is a change
    // against a known entry and not a first sighting.
    auto before = application->notifier().dpiCache().cached(kMouse);
    ASSERT_TRUE(before);

    wired.firmware->pressDPIButton(*cfg);
    // The report travels through the device manager and its events arrive later, so the test waits
    // for each window before it looks at what was sent.
    ASSERT_TRUE(mainWindow.waitFor("DeviceChanged"));
    ASSERT_TRUE(dpiWindow.waitFor("DPIWindow"));
    auto changed = mainWindow.sent("DeviceChanged").front();
    EXPECT_THAT(*changed.payload, HasSubstr(R"({"Device":"sim/mouse0/cfg","Info":{)"));
    auto after = application->notifier().dpiCache().cached(kMouse);
    ASSERT_TRUE(after);
    const std::uint8_t mode = wired.firmware->state().Mode;
    // The emulated mouse's own state is the reference for the new stage, which spares the test
    // from assuming where the press led.
    const std::uint64_t stage = wired.firmware->state().Modes[mode].DPIStage;
    EXPECT_EQ(after->DPILevels[mode], stage);
    // The payload is the bare number. It is worked out from the cached sensor table and the DPI
    // entry of the current stage, the same data the indicator has to use.
    EXPECT_EQ(dpiWindow.sent("DPIWindow").front().payload,
              std::to_string(app::resolveDPI(after->SensorInfo, after->DPIs[stage])));

    // The same report again: the page hears of it, the indicator does not.
    cfg->inject(wired.firmware->statusReport());
    // Waiting for the second page event proves that the repeated report has come through.
    ASSERT_TRUE(mainWindow.waitFor("DeviceChanged", 2));
    // A message that must not come cannot be waited for, so a short pause gives a wrong one the
    // time to show up.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(dpiWindow.sent("DPIWindow").size(), 1u);
}

TEST_F(EventsTest, BareVariantModelUsesTheSensorTableOfTheChosenVariant) {
    // The shipped description of the bare entry has no sensor table; the variant has.
    ASSERT_EQ(platform::writeFileAtomic(data / "resources" / "app" / "device" / "0x00710012" / "config.json", "{}"), "");
    app::store::AppConfig c = app::store::loadDefaultAppConfig();
    c.DPIWindow = true;
    c.ModelSelect = "0x00710012-STD";
    ASSERT_EQ(application->state().settings.save(c), "");
    makeReady();
    auto variant = app::store::getModelConfig(data, "0x00710012-STD");
    ASSERT_TRUE(variant && variant->SensorInfo);
    wired.firmware->pressDPIButton(*cfg);
    ASSERT_TRUE(dpiWindow.waitFor("DPIWindow"));
    auto after = application->notifier().dpiCache().cached(kMouse);
    ASSERT_TRUE(after);
    const std::uint8_t mode = wired.firmware->state().Mode;
    const std::uint64_t stage = wired.firmware->state().Modes[mode].DPIStage;
    const std::int64_t dpi = app::resolveDPI(variant->SensorInfo, after->DPIs[stage]);
    EXPECT_GT(dpi, 0);
    EXPECT_EQ(dpiWindow.sent("DPIWindow").front().payload, std::to_string(dpi));
}

TEST_F(EventsTest, AVariantChosenAfterListingTakesEffectWithoutAReplug) {
    ASSERT_EQ(platform::writeFileAtomic(data / "resources" / "app" / "device" / "0x00710012" / "config.json", "{}"), "");
    setDPIWindow(true);
    makeReady();
    // Listed with the bare entry and no variant chosen: no sensor table yet.
    auto bare = application->notifier().dpiCache().cached(kMouse);
    ASSERT_TRUE(bare);
    auto variant = app::store::getModelConfig(data, "0x00710012-STD");
    ASSERT_TRUE(variant && variant->SensorInfo);
    // The two must differ at the outset, or the wait below would succeed without the choice having
    // had any effect.
    ASSERT_NE(bare->SensorInfo, variant->SensorInfo);

    // The page saves the choice as the settings.
    auto saved = reply("SaveAppConfig", R"({"Config":{"Language":"en","DPIWindow":true,"ModelSelect":"0x00710012-STD"}})");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->payload, "true");
    // The refresh may finish after the reply, so the cache is polled. The tables are compared by
    // name and number of entries, and the checks before them keep a missing table from being read.
    ASSERT_TRUE(eventually([&] {
        auto e = application->notifier().dpiCache().cached(kMouse);
        return e && e->SensorInfo && e->SensorInfo->Name == variant->SensorInfo->Name &&
               e->SensorInfo->DPIs && e->SensorInfo->DPIs->size() == variant->SensorInfo->DPIs->size();
    }));
    wired.firmware->pressDPIButton(*cfg);
    ASSERT_TRUE(dpiWindow.waitFor("DPIWindow"));
    const std::uint8_t mode = wired.firmware->state().Mode;
    const std::uint64_t stage = wired.firmware->state().Modes[mode].DPIStage;
    auto after = application->notifier().dpiCache().cached(kMouse);
    ASSERT_TRUE(after);
    // Takes the latest message, since what counts is the resolution shown after the press.
    EXPECT_EQ(dpiWindow.sent("DPIWindow").back().payload,
              std::to_string(app::resolveDPI(variant->SensorInfo, after->DPIs[stage])));
}

TEST_F(EventsTest, WithTheSettingOffOnlyTheCacheFollows) {
    // The setting is not touched here, so this also relies on it being off when no settings file
    // says otherwise.
    makeReady();
    wired.firmware->pressDPIButton(*cfg);
    ASSERT_TRUE(mainWindow.waitFor("DeviceChanged"));
    // The page event does not prove that the cache has been updated yet, so the entry is polled
    // until its stage agrees with the mouse.
    ASSERT_TRUE(eventually([&] {
        auto e = application->notifier().dpiCache().cached(kMouse);
        return e && e->DPILevels[e->Mode] == wired.firmware->state().Modes[e->Mode].DPIStage;
    }));
    EXPECT_TRUE(dpiWindow.sent("DPIWindow").empty());
}

TEST_F(EventsTest, UnplugDropsTheEntryAndReplugStartsAFreshOne) {
    setDPIWindow(true);
    makeReady();
    // The event of the first listing must be in before the unplug. Otherwise the wait for a second
    // one below could end too early.
    ASSERT_TRUE(mainWindow.waitFor("DeviceListChanged"));
    cfg->unplug();
    ASSERT_TRUE(eventually([&] { return !application->notifier().dpiCache().cached(kMouse); }));
    ASSERT_TRUE(mainWindow.waitFor("DeviceListChanged", 2));
    // With no device left the list is an empty object, not null.
    EXPECT_EQ(mainWindow.sent("DeviceListChanged").back().payload, "{}");

    // Plugged in again (with another stage): a new entry, and still no indicator.
    wired.firmware->pressDPIButton(*cfg);
    // The stage was changed while the mouse was away. Had the old entry survived, this would look
    // like a button press and the indicator would appear.
    backend.plug(wired.config, wired.firmware);
    ASSERT_TRUE(eventually([&] { return application->notifier().dpiCache().cached(kMouse).has_value(); }));
    EXPECT_TRUE(dpiWindow.sent("DPIWindow").empty());
}

TEST_F(EventsTest, NothingIsSentBeforeBothWindowsExist) {
    // The manager runs, but the ready hook has not stored any window.
    auto list = app::store::getModelList(data);
    ASSERT_TRUE(list);
    driver::manager::ModelList models;
    for (auto& m : app::store::toDriverModels(*list)) models.push_back(std::make_shared<const driver::Model>(m));
    // These steps start the manager by hand, without makeReady, which would also hand over the
    // windows.
    dm->SetModelList(models);
    ASSERT_EQ(dm->Start(), "");
    // The mouse must be known to the manager first, or the press would prove nothing about its
    // events being held back.
    ASSERT_TRUE(eventually([&] { return dm->GetDeviceList()->count(kMouse) == 1; }));
    wired.firmware->pressDPIButton(*cfg);
    // Nothing is expected, so there is nothing to wait for; the pause gives a wrong event the time
    // to arrive.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(application->notifier().dpiCache().cached(kMouse));
    EXPECT_TRUE(mainWindow.sent().empty());
}

TEST_F(EventsTest, UpgradesDropListEventsUntilTheLastEndsAndProgressCarriesEachUpgradesKey) {
    makeReady();
    ASSERT_TRUE(mainWindow.waitFor("DeviceListChanged"));
    mainWindow.clear();
    auto& notifier = application->notifier();
    auto& state = application->state();
    ASSERT_TRUE(state.beginUpgrade(kMouse));
    EXPECT_FALSE(state.beginUpgrade(kMouse));  // one upgrade per device
    ASSERT_TRUE(state.beginUpgrade("sim/kb0/cfg"));
    notifier.DeviceListChanged(*dm->GetDeviceList());
    notifier.UpgradeProgress("sim/mouse0/boot", 30);  // a session's own report for no upgrade's key
    notifier.sendUpgradeProgress(kMouse, 40);
    notifier.sendUpgradeProgress("sim/kb0/cfg", 7);
    EXPECT_FALSE(state.endUpgrade(kMouse));
    notifier.upgradesEnded();  // the keyboard's upgrade still runs: nothing yet
    notifier.DeviceListChanged(*dm->GetDeviceList());
    EXPECT_TRUE(state.endUpgrade("sim/kb0/cfg"));
    notifier.upgradesEnded();  // the list as it stands, once
    notifier.upgradesEnded();
    notifier.DeviceListChanged(*dm->GetDeviceList());
    auto sent = mainWindow.sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].name, "UpgradeProgress");
    EXPECT_EQ(sent[0].payload, R"({"Device":"sim/mouse0/cfg","Progress":40})");
    EXPECT_EQ(sent[1].payload, R"({"Device":"sim/kb0/cfg","Progress":7})");
    EXPECT_EQ(sent[2].name, "DeviceListChanged");
    EXPECT_EQ(sent[3].name, "DeviceListChanged");
}

TEST_F(EventsTest, AListTakenWhileAnUpgradeRanReachesThePageAsItStandsNow) {
    makeReady();
    ASSERT_TRUE(mainWindow.waitFor("DeviceListChanged"));
    auto& notifier = application->notifier();
    auto& state = application->state();
    ASSERT_TRUE(state.beginUpgrade(kMouse));
    // The announcement of this list is late: it was taken while the upgrade ran and arrives
    // after the upgrade ended and the page got the list as it stands.
    const auto taken = dm->GetDeviceList();
    ASSERT_TRUE(taken->contains(kMouse));
    mainWindow.clear();
    backend.unplug(kMouse);
    backend.unplug("sim/mouse0/ptr");
    ASSERT_TRUE(eventually([&] { return !dm->GetDeviceList()->contains(kMouse); }));
    EXPECT_TRUE(state.endUpgrade(kMouse));
    notifier.upgradesEnded();
    notifier.DeviceListChanged(*taken);
    const auto lists = mainWindow.sent("DeviceListChanged");
    ASSERT_FALSE(lists.empty());
    for (const auto& m : lists) EXPECT_THAT(*m.payload, ::testing::Not(HasSubstr(kMouse)));
}

TEST_F(EventsTest, ReadyHookPlacesTheIndicatorAndSendsAppReady) {
    makeReady();
    EXPECT_EQ(mainWindow.ops().front(), "Show");
    // The indicator is moved into place but not shown, as no resolution has changed yet.
    EXPECT_EQ(dpiWindow.ops(), (std::vector<std::string>{"Move 1600,780"}));
    auto ready = mainWindow.sent("AppReady");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].payload, driver::codec::toJSON(app::Version()));
    // A second call changes nothing.
    EXPECT_EQ(application->ready(shellHandle, {&dpiWindow, &mainWindow}, tray), "");
    // The repeated ready call reported no error and sent no second AppReady.
    EXPECT_EQ(mainWindow.sent("AppReady").size(), 1u);

    // A second start without -k changes nothing; with it the tray goes and the shell quits.
    shellHandle.SecondInstanceStarted({"-s"});
    EXPECT_EQ(shellHandle.quits, 0);
    // The arguments of a second start reach the program that is already running, and here "-k"
    // asks it to quit.
    shellHandle.SecondInstanceStarted({"-k", "QuitApp"});
    EXPECT_EQ(shellHandle.quits, 1);
    // The menu is taken down before the icon it belongs to; the comparison fixes this order.
    EXPECT_EQ(tray.calls(), (std::vector<std::string>{"DestroyMenu", "Destroy"}));
    // A click on the tray icon shows the main window.
    shellHandle.trayClicked();
    // The click still reaches the window here because the emulated shell merely counts the quit.
    EXPECT_EQ(mainWindow.ops().back(), "Show");
}

TEST_F(EventsTest, BrokenModelListLeavesTheManagerStopped) {
    // Cut-off JSON, written before the start so that the ready hook meets it when it loads the
    // models.
    std::ofstream(data / "resources" / "app" / "device" / "modellist.json") << "[{";
    makeReady(false);
    EXPECT_TRUE(mainWindow.sent("AppReady").empty());
    // Start serves as the probe. Its empty result is taken to mean that the manager had not been
    // started before.
    EXPECT_EQ(dm->Start(), "");  // it was not running
}

TEST_F(EventsTest, AQuitBeforeTheReadyHookEndsLeavesTheDeviceManagerStopped) {
    // The program was told to quit while its ready hook still ran: the hook must not start
    // the device manager after the stop, or its events would reach windows already gone.
    application->stop();
    // The stop comes first and the hook runs to its end afterwards, which fixes the unlucky order
    // without needing a second thread.
    makeReady(false);
    EXPECT_EQ(dm->Start(), "");  // it was not running
    // Ends the manager that the probe on the line before has just started.
    EXPECT_EQ(dm->Stop(), "");
}

}  // namespace

TEST_F(EventsTest, AWirelessMouseOfflineWhenListedIsCachedWhenItFirstComesOnline) {
    sim::PluggedDongle dongle = sim::plugDongle(backend, "sim/dongle0");
    // The mouse behind the dongle has a key of its own, made from the path of the dongle's config
    // interface with "_mouse" added.
    const std::string mouseKey = dongle.config->info().Path + "_mouse";
    // Set before makeReady, so that the manager meets the mouse while it is out of reach.
    dongle.firmware->setMouseInRange(false);
    makeReady();
    ASSERT_TRUE(eventually([&] { return dm->GetDeviceData(mouseKey) != nullptr; }));
    // The mouse is listed but has no Info yet. Without it there is nothing to cache, so the entry
    // must wait until the mouse answers.
    EXPECT_FALSE(dm->GetDeviceData(mouseKey)->Info);
    EXPECT_FALSE(application->notifier().dpiCache().cached(mouseKey));

    dongle.firmware->setMouseInRange(true);
    ASSERT_TRUE(eventually([&] { return application->notifier().dpiCache().cached(mouseKey).has_value(); }));
    // Copied once, so that the checks below look at a single state even if the cache changes
    // meanwhile.
    const auto entry = *application->notifier().dpiCache().cached(mouseKey);
    EXPECT_EQ(entry.DPIs.size(), 8u);
    EXPECT_EQ(entry.Mode, dongle.mouse->state().Mode);
    EXPECT_GT(entry.DPI, 0);
    // A first sighting never shows the indicator.
    EXPECT_TRUE(dpiWindow.sent("DPIWindow").empty());
}

TEST_F(EventsTest, AMouseTheSystemRefusesReachesThePageWithTheAccessCommandUntilAccessIsGranted) {
    sim::WiredMouse refused = sim::makeWiredMouse("sim/mouse1");
    // The refusal is set by the callback given to plug, before makeReady starts the manager, so
    // that the first attempt to open the device fails.
    auto refusedCfg = backend.plug(refused.config, refused.firmware, [](sim::VirtualDevice& d) { d.denyAccess(true); });
    backend.plug(refused.pointer, refused.pointerFirmware);
    makeReady();

    ASSERT_TRUE(eventually([&] { return !mainWindow.sent("UnusableDevicesChanged").empty(); }));
    const std::string event = *mainWindow.sent("UnusableDevicesChanged").front().payload;
    EXPECT_THAT(event, HasSubstr(R"("Path":"sim/mouse1/cfg")"));
    EXPECT_THAT(event, HasSubstr(R"("Reason":"permission")"));
    // The backslashes belong to the payload: the command contains quotes, which JSON escapes. The
    // match stops within the command and leaves its remainder open.
    EXPECT_THAT(event, HasSubstr(R"("AccessCommand":"echo 'SUBSYSTEM==\"hidraw\")"));
    // The request gives what the event gave; the device list keeps its shape and the usable mouse.
    EXPECT_EQ(reply("GetUnusableDevices")->payload, event);
    auto list = reply("GetDeviceList");
    EXPECT_THAT(*list->payload, HasSubstr("\"sim/mouse0/cfg\":{"));
    // Refused devices are kept out of the ordinary list, so code that reads it does not meet
    // entries of another shape.
    EXPECT_THAT(*list->payload, ::testing::Not(HasSubstr("Reason")));

    // Access is granted without a replug, so the manager has to try the device again by itself.
    refusedCfg->denyAccess(false);
    ASSERT_TRUE(eventually([&] { return mainWindow.sent("UnusableDevicesChanged").size() >= 2; }));
    EXPECT_THAT(*mainWindow.sent("UnusableDevicesChanged")[1].payload, HasSubstr(R"("Devices":[])"));
    // The empty list of refused devices and the new entry in the device list may come at different
    // moments, so the second is waited for separately.
    ASSERT_TRUE(eventually([&] { return dm->GetDeviceData("sim/mouse1/cfg") != nullptr; }));
}
