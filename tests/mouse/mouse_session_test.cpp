// The mouse session against the emulated mouse: what each operation leaves in the mouse,
// what it costs in reports, the reader, and a mouse that goes away.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "driver/mouse/mouse_commands.hpp"
#include "driver/mouse/mouse_device.hpp"
#include "driver/family/family_driver.hpp"
#include "driver/mouse/mouse_family.hpp"
#include "driver/mouse/mouse_image.hpp"
#include "sim/emulator.hpp"
#include "sim/mouse/mouse_firmware.hpp"
#include "tests/support/recording_notifier.hpp"

namespace telvik::driver::mouse {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

using telvik::testing::RecordingNotifier;

KeyDefine key(std::uint64_t index, std::string value) {
    KeyDefine k;
    k.Index = index;
    k.Value = std::move(value);
    return k;
}

// The macro sits behind a shared pointer, so copies of the returned key share it: a change made
// through one copy shows in the others.
KeyDefine macroKey(std::uint64_t index, std::string mode, std::vector<MacroContent> steps) {
    KeyDefine k = key(index, "0x8000");
    k.Macro = std::make_shared<MacroDefine>();
    k.Macro->Type = std::move(mode);
    k.Macro->Cycles = "2";
    k.Macro->Content = std::move(steps);
    return k;
}

// Four modes with buttons, a key combination and macros in every play mode.
Profile fourLayerProfile() {
    // The key combination releases its keys in the reverse order of pressing, so the modifier is
    // held around the other key.
    const std::vector<MacroContent> copy = {{"KeyDown", "", "ControlLeft", ""}, {"KeyDown", "", "KeyC", ""},
                                            {"Delay", "", "40", ""},           {"KeyUp", "", "KeyC", ""},
                                            {"KeyUp", "", "ControlLeft", ""}};
    const std::vector<MacroContent> click = {{"MouseDown", "", "0", ""}, {"Delay", "", "1000", ""},
                                             {"MouseUp", "", "0", ""}};
    Profile p;
    p.KeySet.emplace();
    // L % 3 gives the play modes 0, 1, 2 and 0 again, so four layers are enough to use each of the
    // three.
    for (int L = 0; L < 4; ++L) {
        std::vector<KeyDefine> keys = {key(0, "0x4181"), key(1, "0x4182"), key(2, "0x4184"), key(3, "0x2206"),
                                       macroKey(4, std::to_string(L % 3), copy), macroKey(5, "1", click),
                                       key(6, "0x50E9"), key(7, "0x4802")};
        p.KeySet->push_back(keys);
    }
    return p;
}

// Each test gets a fresh emulated mouse and an open session that is not started; tests that need
// the reader call Start themselves. The firmware object in m shows what the mouse holds, and dev
// shows what was sent to it, so results can be checked without asking the session.
class MouseSession : public ::testing::Test {
protected:
    void SetUp() override {
        // dev is the configuration interface, so the write counts in the tests do not include the
        // pointer interface.
        dev = backend.plug(m.config, m.firmware);
        backend.plug(m.pointer, m.pointerFirmware);
        driver = NewFamilyDriver(backend, mouseFamily());
        auto opened = driver->Open(m.config);
        ASSERT_TRUE(opened.device) << opened.error;
        mouse = opened.device;
        // Whatever was sent while opening is dropped, so that each test counts from zero.
        dev->clearWrites();
    }
    void TearDown() override {
        // Many tests do not start the reader or have already stopped it; Stop is called just for
        // one that is still running.
        if (mouse && mouse->IsRun()) mouse->Stop();
    }
    std::vector<Bytes> writes() const { return dev->writes(); }
    // The range is not checked: at + n must stay within the flash.
    Bytes flash(std::size_t at, std::size_t n) const {
        Bytes f = m.firmware->flash();
        return Bytes(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + n));
    }

    sim::EmulatorBackend backend;
    sim::WiredMouse m = sim::makeWiredMouse("sim/mouse0");
    std::shared_ptr<sim::VirtualDevice> dev;
    std::shared_ptr<Driver> driver;
    std::shared_ptr<Device> mouse;
    RecordingNotifier notifier;
};

TEST_F(MouseSession, DriverClaimsOnlyTheConfigurationInterface) {
    DriverInfo info = driver->Info();
    EXPECT_EQ(info.Name, "Mouse");
    ASSERT_EQ(info.IDTtable->size(), 1u);
    EXPECT_EQ(info.IDTtable->front().UsagePage, m.config.UsagePage);
    EXPECT_EQ(info.IDTtable->front().Usage, m.config.Usage);
    EXPECT_NE(info.IDTtable->front().UsagePage, m.pointer.UsagePage);

    // Everything but the path still matches, so it is the opening that fails here and not the
    // match of the IDs. The failure comes back as a null device with a text.
    HidDeviceInfo missing = m.config;
    missing.Path = "sim/nothing";
    auto opened = driver->Open(missing);
    EXPECT_FALSE(opened.device);
    EXPECT_EQ(opened.error, "hidapi: failed to open device");
}

TEST_F(MouseSession, GetDeviceInfo) {
    auto info = mouse->GetDeviceInfo();
    ASSERT_TRUE(info);
    const sim::mouse::MouseFactory& f = m.firmware->factory();
    EXPECT_EQ(info->FWID, f.FWID);
    EXPECT_EQ(info->FWVersion, f.FWVersion);
    EXPECT_EQ(info->Mouse.DeviceID, f.DeviceID);
    EXPECT_EQ(info->Mouse.FWID, 0u);
    EXPECT_EQ(info->SensorID, 0);
    EXPECT_FALSE(info->SensorInfo);
    EXPECT_EQ(*info->DPILevels, (std::vector<std::uint64_t>{1, 1, 1, 1}));
    // The status report has no firmware ID in it, so the session needs a second exchange, for the
    // model information, to fill in FWID and FWVersion.
    EXPECT_EQ(writes().size(), 2u);
}

TEST_F(MouseSession, SetKeyDefineWritesTheImageIn193Exchanges) {
    const Profile p = fourLayerProfile();
    const Bytes image = encodeFlashData(p);
    // The configuration lies right behind the 4096 bytes of the key map, so a write that ran one
    // bank too far would change it.
    const Bytes configBefore = flash(0x1000, 256);
    const auto before = m.firmware->state();

    ASSERT_TRUE(mouse->SetKeyDefine(p));
    EXPECT_EQ(flash(0, 4096), image);
    EXPECT_EQ(flash(0x1000, 256), configBefore);
    const auto w = writes();
    // The image is 16 banks of 256 bytes. Each takes one erase, ten FIFO writes of up to 28 bytes
    // and one commit, 12 in all; 16 x 12 = 192, and the closing command makes 193.
    EXPECT_EQ(w.size(), 193u);
    // The last command makes the mouse take the new key map into use.
    EXPECT_EQ(Bytes(w.back().begin(), w.back().begin() + 4), (Bytes{0x0E, 0x20, 0x80, 0x00}));
    const auto after = m.firmware->state();
    // Flash contents and the map in use are separate in the mouse: the image must be taken into
    // use once, after the last bank.
    EXPECT_EQ(after.TakeIntoUseCount, before.TakeIntoUseCount + 1);
    EXPECT_EQ(after.KeyMapInUse, image);
    EXPECT_EQ(after.LayerValid, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(after.RefusedCommits, 0u);
}

TEST_F(MouseSession, KeyMapWriteRidesOverALostAnswer) {
    dev->dropAnswers(1);  // the first erase's answer
    ASSERT_TRUE(mouse->SetKeyDefine(fourLayerProfile()));
    EXPECT_EQ(flash(0, 4096), encodeFlashData(fourLayerProfile()));
    // The unanswered erase is sent again and nothing else is: 193 + 1.
    EXPECT_EQ(writes().size(), 194u);
}

TEST_F(MouseSession, SetConfigDataChangesOnlyItsBytes) {
    const Bytes before = flash(0x1000, 256);
    auto read = mouse->GetConfigData();
    ASSERT_TRUE(read);
    EXPECT_EQ(writes().size(), 10u);  // 9 x 27 + 13 bytes
    EXPECT_EQ((*read->DPILEDs)[0].Value, "#ff0000");
    EXPECT_EQ(read->SnipeDPIPlus.Value, before[2]);

    ConfigData c = *read;
    c.SnipeDPIPlus.Value = 0x2F;
    c.SnipeDPISub.Value = 0x0B;
    (*c.DPILEDs)[3].Value = "#00ff00";
    (*c.DPILEDs)[6].Value = "#123456";
    dev->clearWrites();
    ASSERT_TRUE(mouse->SetConfigData(c));
    // The session reads the bank again before it writes, which keeps the bytes that ConfigData
    // does not cover: ten reads, then 12 exchanges for one bank, then the command that takes it
    // into use.
    EXPECT_EQ(writes().size(), 10u + 12u + 1u);

    const Bytes after = flash(0x1000, 256);
    for (std::size_t i = 0; i < 256; ++i) {
        // The colour of stage n starts at byte 20 + 8n and is three bytes long: stage 3 is at 44
        // to 46 and stage 6 at 68 to 70. Byte 254 may change too, although none of the fields set
        // above is stored there.
        const bool owned = i == 2 || i == 3 || (i >= 44 && i <= 46) || (i >= 68 && i <= 70) || i == 254;
        if (!owned) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(after[2], 0x2F);
    EXPECT_EQ(after[3], 0x0B);
    EXPECT_EQ(Bytes(after.begin() + 44, after.begin() + 47), (Bytes{0x00, 0xFF, 0x00}));
    EXPECT_EQ(Bytes(after.begin() + 68, after.begin() + 71), (Bytes{0x12, 0x34, 0x56}));
    EXPECT_EQ(m.firmware->state().ConfigInUse, after);
    EXPECT_TRUE(m.firmware->state().ConfigValid);

    // Reading back compares the whole list of colours, so the stages left alone must survive the
    // round trip as well.
    auto back = mouse->GetConfigData();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->DPILEDs, *c.DPILEDs);
    const Bytes factory = sim::mouse::factoryFlash();
    // The key map in the banks below must still be the factory one.
    EXPECT_EQ(flash(0, 4096), Bytes(factory.begin(), factory.begin() + 4096));
}

TEST_F(MouseSession, DPIStagesAndModes) {
    auto dpis = mouse->GetDPI();
    ASSERT_EQ(dpis.size(), 8u);  // the factory table uses 5 stages
    for (std::size_t s = 0; s < 8; ++s) {
        EXPECT_EQ(dpis[s].Value, m.firmware->factory().DPICodes[s]);
        // The mouse gives a code for each stage and nothing more, so DPI and Level stay zero.
        // Stages not in use are still listed, with code 255.
        EXPECT_EQ(dpis[s].DPI, 0);
        EXPECT_EQ(dpis[s].Level, 0);
    }
    EXPECT_EQ(dpis[5].Value, 255);
    EXPECT_EQ(dpis[7].Value, 255);

    std::vector<DPI> five;
    for (std::uint8_t code : {0x11, 0x22, 0x33, 0x44, 0x55}) five.push_back(DPI{0, 0, code});
    dev->clearWrites();
    // Five codes are filled up to eight with 0xFF. The stages of the four modes go in a request of
    // their own, which makes two writes; 0x102 is cut to 2.
    ASSERT_TRUE(mouse->SetDPI(five, {0, 4, 0x102, 3}));
    auto state = m.firmware->state();
    EXPECT_EQ(state.DPICodes, (std::array<std::uint8_t, 8>{0x11, 0x22, 0x33, 0x44, 0x55, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(state.Modes[1].DPIStage, 4);
    EXPECT_EQ(state.Modes[2].DPIStage, 2);  // cut to 8 bits, then to the stage bits
    EXPECT_EQ(writes().size(), 2u);

    dev->clearWrites();
    // Nine stages, three stage choices for four modes, or three wireless rates for four are
    // refused before anything is sent, so the mouse keeps its settings.
    EXPECT_FALSE(mouse->SetDPI(std::vector<DPI>(9), {0, 0, 0, 0}));
    EXPECT_FALSE(mouse->SetDPI(five, {0, 0, 0}));
    EXPECT_FALSE(mouse->SetReportRate({0, 1, 2, 3}, {0, 1, 2}));
    EXPECT_TRUE(writes().empty());

    // The mode keeps two bits, so 6 becomes 2, and it is sent as 0x20 + 2.
    ASSERT_TRUE(mouse->SetMode(6));
    EXPECT_EQ(m.firmware->state().Mode, 2);
    EXPECT_EQ(writes().back()[2], 0x22);
}

TEST_F(MouseSession, LightingRatesAndAdvancedSettings) {
    // SetLEDEffect compares the effect in the answer with the one asked for. Mode 40 does not fit
    // the five bits of the report, and a gain of 1 has no place in it, so neither can come back
    // equal.
    const LEDEffect led{5, 1, 7, 2, 3, 0, 0};
    EXPECT_TRUE(mouse->SetLEDEffect(led));
    // Fields the mouse cannot hold come back different: refused even though it answered.
    EXPECT_FALSE(mouse->SetLEDEffect({40, 0, 1, 1, 1, 0, 0}));
    EXPECT_FALSE(mouse->SetLEDEffect({5, 1, 7, 2, 3, 1, 0}));
    EXPECT_EQ(writes().size(), 3u);

    ASSERT_TRUE(mouse->SetReportRate({3, 2, 1, 0}, {0, 1, 2, 3}));
    const AdvanceSetting adv{1, 6, 2, 5, 2, true, true, false, true};
    ASSERT_TRUE(mouse->SetAdvanceSetting(adv));

    auto info = mouse->GetDeviceInfo();
    ASSERT_TRUE(info);
    // A refused effect has still reached the mouse: false means that the result differs from the
    // request, not that nothing changed.
    EXPECT_EQ(info->LEDEffect, led);  // the last request without the fields the mouse lacks
    EXPECT_EQ(*info->USBReports, (std::vector<std::uint64_t>{3, 2, 1, 0}));
    EXPECT_EQ(*info->WLReports, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(info->AdvanceSetting, adv);
}

TEST_F(MouseSession, DPIButtonReachesTheNotifier) {
    ASSERT_EQ(mouse->Start(&notifier), "");
    // A second Start reports an error text and leaves the running reader as it is; the button
    // press below still arrives.
    EXPECT_EQ(mouse->Start(&notifier), "device already started");
    m.firmware->pressDPIButton(*dev);
    // The reader delivers on its own thread, so the test waits for the report before it takes the
    // first one from the list.
    ASSERT_TRUE(notifier.waitReports(1));
    auto [key, info] = notifier.reports().front();
    EXPECT_EQ(key, m.config.Path);
    // One press moves the first mode from its factory stage 1 to 2.
    EXPECT_EQ((*info.DPILevels)[0], 2u);
    EXPECT_EQ(info.Mouse.DeviceID, m.firmware->factory().DeviceID);

    // Operations run between the reader's reads.
    EXPECT_TRUE(mouse->SetMode(1));
    m.firmware->pressDPIButton(*dev);
    ASSERT_TRUE(notifier.waitReports(2));
    // The new mode in the second report shows that SetMode took effect while the reader was
    // running.
    EXPECT_EQ(notifier.reports()[1].second.Mode, 1);
    EXPECT_EQ(mouse->Stop(), "");
    EXPECT_FALSE(mouse->IsRun());
    EXPECT_EQ(notifier.panics(), 0);
}

TEST_F(MouseSession, ButtonReportDuringAStatusCommandIsItsAnswer) {
    ASSERT_EQ(mouse->Start(&notifier), "");
    dev->dropAnswers(1);  // the mouse's own answer to SetMode is lost
    bool ok = false;
    // SetMode blocks until it has an answer, so it runs on its own thread and leaves this one free
    // to press the button. The press must come after the request is out; an earlier one would go
    // to the notifier as an ordinary report.
    std::thread op([&] { ok = mouse->SetMode(3); });
    while (dev->writeCalls() == 0) std::this_thread::sleep_for(1ms);
    m.firmware->pressDPIButton(*dev);
    // The join comes before ok is read, since the other thread writes it without a lock.
    op.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(dev->writeCalls(), 1u);  // the pushed report was taken as the answer
    EXPECT_EQ(mouse->Stop(), "");
    // A report that served as an answer is not also passed to the notifier.
    EXPECT_TRUE(notifier.reports().empty());
}

TEST_F(MouseSession, UnpluggedMouseFailsAtTheFirstEraseAndEndsTheReader) {
    ASSERT_EQ(mouse->Start(&notifier), "");
    dev->unplug();
    EXPECT_FALSE(mouse->SetKeyDefine(fourLayerProfile()));
    // Three attempts at the first erase and then the end: a bank that fails stops the whole write,
    // with none of the other 15 tried.
    EXPECT_EQ(dev->writeCalls(), 3u);
    // The reader notices the loss on its own thread, so the test polls, with a limit that keeps it
    // from hanging.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (mouse->IsRun() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(mouse->IsRun());
    EXPECT_EQ(notifier.panics(), 0);
    // Closing still succeeds after the reader has ended by itself. The second Close returns a
    // text, which is compared letter for letter.
    EXPECT_EQ(mouse->Close(), "");
    EXPECT_EQ(mouse->Close(), "drvice already close");
}

TEST_F(MouseSession, FailedWriteIsNotTakenIntoUse) {
    const auto before = m.firmware->state().TakeIntoUseCount;
    // Two banks take 24 writes; the other six are the third bank's erase and five of its FIFO
    // writes.
    dev->vanishAfterWrites(30);  // in the middle of the third bank
    EXPECT_FALSE(mouse->SetKeyDefine(fourLayerProfile()));
    // The command that takes the map into use is the last one, so a write that breaks off does not
    // get there. The mouse goes on with its old map although part of the flash has changed.
    EXPECT_EQ(m.firmware->state().TakeIntoUseCount, before);
    const Bytes factory = sim::mouse::factoryFlash();
    EXPECT_EQ(m.firmware->state().KeyMapInUse, Bytes(factory.begin(), factory.begin() + 4096));
}

TEST_F(MouseSession, ResetBootAndUnsupported) {
    ASSERT_TRUE(mouse->SetMode(2));
    EXPECT_TRUE(mouse->Reset());
    // The mode does not survive a reset: it was 2 and is now the mode the mouse starts in.
    EXPECT_EQ(m.firmware->state().Mode, 0);
    EXPECT_EQ(m.firmware->state().ResetCount, 1u);

    dev->clearWrites();
    // Operations this mouse lacks return an empty list or false at once, without a write.
    EXPECT_TRUE(mouse->GetCustomLE().empty());
    EXPECT_FALSE(mouse->SetCustomLE({}));
    EXPECT_FALSE(mouse->UpdateLE({}));
    EXPECT_TRUE(writes().empty());

    // True means that the mouse acknowledged the request to enter its boot loader. It is still
    // plugged in at that point, so the test has to wait for it to go.
    EXPECT_TRUE(mouse->UpgradeFireware("unused.bin", nullptr));
    EXPECT_TRUE(m.firmware->state().BootRequested);
    // The mouse restarts into its boot loader a moment after it acknowledged.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (dev->plugged() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(dev->plugged());
    // With the mouse gone there is nobody to acknowledge, so the same call now fails.
    EXPECT_FALSE(mouse->UpgradeFireware("unused.bin", nullptr));
    // The cast is not checked at run time; it relies on this family's driver opening a
    // MouseDevice.
    EXPECT_FALSE(static_cast<MouseDevice&>(*mouse).EnterBootLoader());
}

TEST_F(MouseSession, CommandsGiveUpAfterThreeAttemptsOrRefuseWithoutTraffic) {
    // A second handle to the same mouse is opened beside the session's, so the commands can be
    // tried without the session's own checks. It has to stay open for as long as flash is used.
    auto handle = backend.Open(m.config.Path).device;
    ASSERT_TRUE(handle);
    dev->clearWrites();
    const session::FlashWriter flash = MouseCommands(*handle).flash();
    EXPECT_FALSE(flash.stage(Bytes(257, 1)));       // more than the FIFO holds
    EXPECT_FALSE(flash.read(0xFFF0, 0x20));         // beyond 16-bit addresses
    // The end of the range counts, not just its start: 0xFF00 + 0x101 = 0x10001, past the last
    // 16-bit address.
    EXPECT_FALSE(flash.write(0xFF00, Bytes(0x101, 1)));
    EXPECT_EQ(dev->writeCalls(), 0u);

    // Exactly as many answers are dropped as there are attempts. With two dropped, the third
    // attempt would succeed and the read with it.
    dev->dropAnswers(3);
    EXPECT_FALSE(flash.read(0x1000, 27));
    EXPECT_EQ(dev->writeCalls(), 3u);
    // A configuration read stops at its first failed piece.
    dev->clearWrites();
    dev->dropAnswers(3);
    EXPECT_FALSE(mouse->GetConfigData());
    // Three writes are the attempts at the first of ten pieces. Going on to the other pieces after
    // that failure would show here as a higher count.
    EXPECT_EQ(dev->writes().size(), 3u);
}

TEST_F(MouseSession, ClosedSessionSendsNothing) {
    EXPECT_EQ(mouse->Close(), "");
    // After Close each operation reports failure in its own way, false or an empty result, and the
    // write count at the end shows that none of them tried to send.
    EXPECT_FALSE(mouse->GetDeviceInfo());
    EXPECT_FALSE(mouse->SetKeyDefine(fourLayerProfile()));
    EXPECT_FALSE(mouse->GetConfigData());
    EXPECT_TRUE(mouse->GetDPI().empty());
    EXPECT_FALSE(mouse->Reset());
    EXPECT_EQ(dev->writeCalls(), 0u);
}

}  // namespace
}  // namespace telvik::driver::mouse
