// The dongle's session and the mouse reached through it, against the emulated dongle and its
// paired mouse: identities and link state, the reader's two report keys, every relayed
// operation as it reaches the mouse model, and the requests refused without traffic.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "driver/dongle/dongle_device.hpp"
#include "driver/family/family_driver.hpp"
#include "driver/dongle/dongle_family.hpp"
#include "driver/dongle/dongle_mouse_link.hpp"
#include "driver/mouse/mouse_image.hpp"
#include "sim/dongle/dongle_firmware.hpp"
#include "sim/emulator.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_notifier.hpp"

namespace telvik::driver::dongle {
namespace {

using Bytes = std::vector<std::uint8_t>;
using telvik::testing::eventually;
using telvik::testing::RecordingNotifier;

KeyDefine key(std::uint64_t index, std::string value) {
    KeyDefine k;
    k.Index = index;
    k.Value = std::move(value);
    return k;
}

// Four modes with a few buttons and a macro each.
Profile keyMapProfile() {
    const std::vector<MacroContent> copy = {{"KeyDown", "", "ControlLeft", ""}, {"KeyDown", "", "KeyC", ""},
                                            {"Delay", "", "40", ""},           {"KeyUp", "", "KeyC", ""},
                                            {"KeyUp", "", "ControlLeft", ""}};
    Profile p;
    p.KeySet.emplace();
    for (int L = 0; L < 4; ++L) {
        KeyDefine macro = key(4, "0x8000");
        macro.Macro = std::make_shared<MacroDefine>();
        macro.Macro->Type = "1";
        macro.Macro->Cycles = "2";
        macro.Macro->Content = copy;
        p.KeySet->push_back(std::vector<KeyDefine>{key(0, "0x4181"), key(1, "0x4182"), key(3, "0x2206"), macro});
    }
    return p;
}

class DongleSession : public ::testing::Test {
protected:
    void SetUp() override {
        plugged = sim::plugDongle(backend);
        driver = NewFamilyDriver(backend, dongleFamily());
        auto opened = driver->Open(plugged.config->info());
        ASSERT_TRUE(opened.device) << opened.error;
        dongle = std::dynamic_pointer_cast<DongleDevice>(opened.device);
        ASSERT_TRUE(dongle);
        mouse = NewDongleMouseDevice(dongle);
        plugged.config->clearWrites();
    }
    void TearDown() override {
        if (dongle->IsRun()) dongle->Stop();
    }
    std::vector<Bytes> writes() const { return plugged.config->writes(); }
    std::string path() const { return plugged.config->info().Path; }

    sim::EmulatorBackend backend;
    sim::PluggedDongle plugged;
    std::shared_ptr<Driver> driver;
    std::shared_ptr<DongleDevice> dongle;
    std::shared_ptr<Device> mouse;
};

TEST_F(DongleSession, DeviceInfoCarriesTheDongleAndBothPeers) {
    auto info = dongle->GetDeviceInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FWID, 0x01660003u);
    EXPECT_EQ(info->FWVersion, 0x0602);
    EXPECT_EQ(info->RealFWID, 0u);
    const auto& m = plugged.mouse->factory();
    EXPECT_EQ(info->Mouse, (RFDeviceInfo{m.DeviceID, m.FWID, 0, m.FWVersion, true, false, 74}));
    EXPECT_EQ(info->KB, (RFDeviceInfo{0x4B0D2291, 0x00960025, 0, 0x0902, true, false, 50}));
    // Model, link state, mouse identity, keyboard identity: four exchanges in this order.
    std::vector<std::uint8_t> codes;
    for (const Bytes& w : writes()) codes.push_back(w[1]);
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x21, 0x20, 0x2D, 0x2E}));
}

TEST_F(DongleSession, DeviceInfoIsAllOrNothing) {
    // The dongle is gone after the first three requests: no keyboard identity, no result.
    plugged.config->vanishAfterWrites(3);
    EXPECT_FALSE(dongle->GetDeviceInfo());
}

TEST_F(DongleSession, ReaderReportsLinkUnderThePathAndMouseStateUnderTheMouseKey) {
    RecordingNotifier notifier;
    ASSERT_EQ(dongle->Start(&notifier), "");
    EXPECT_EQ(dongle->Start(&notifier), "device already started");

    plugged.firmware->setMouseBattery(80, true);
    ASSERT_TRUE(notifier.waitReports(1));
    auto link = notifier.reports().back();
    EXPECT_EQ(link.first, path());
    EXPECT_TRUE(link.second.Mouse.Online);
    EXPECT_TRUE(link.second.Mouse.Charge);
    EXPECT_EQ(link.second.Mouse.Battery, 80);
    EXPECT_TRUE(link.second.KB.Online);
    EXPECT_EQ(link.second.KB.Battery, 50);
    EXPECT_EQ(link.second.FWID, 0u);

    plugged.mouse->pressModeButton(plugged.firmware->mouseRadio());
    ASSERT_TRUE(notifier.waitReports(2));
    auto state = notifier.reports().back();
    EXPECT_EQ(state.first, path() + "_mouse");
    EXPECT_EQ(state.second.Mode, plugged.mouse->state().Mode);
    EXPECT_EQ(state.second.Mouse, RFDeviceInfo{});

    // Other reports of the dongle, and short ones, are not handed on.
    Bytes other(32, 0);
    other[0] = 0x0E;
    other[1] = 0x21;
    plugged.config->inject(other);
    Bytes shortLink = plugged.firmware->linkReport();
    shortLink.resize(31);
    plugged.config->inject(shortLink);
    plugged.firmware->setMouseBattery(81, true);  // a marker that arrives after both
    ASSERT_TRUE(notifier.waitReports(3));
    EXPECT_EQ(notifier.reports().size(), 3u);
    EXPECT_EQ(notifier.reports().back().second.Mouse.Battery, 81);
    EXPECT_EQ(dongle->Stop(), "");
    EXPECT_FALSE(dongle->IsRun());
}

TEST_F(DongleSession, MouseStateAndStagesFromTheReceiversSensorTable) {
    auto info = mouse->GetDeviceInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FWID, 0x00710106u);
    EXPECT_EQ(info->FWVersion, 0x0404);
    EXPECT_EQ(info->SensorID, 16);
    ASSERT_TRUE(info->SensorInfo);
    EXPECT_EQ(info->SensorInfo->Name, "S205");
    EXPECT_EQ(info->Mouse, RFDeviceInfo{});  // the manager fills it from the dongle
    ASSERT_TRUE(info->DPILevels);
    EXPECT_EQ(info->DPILevels->size(), 4u);

    // Stages 800 to 3200 in use, three unused.
    const std::vector<DPI> expected = {{1, 800, 0x10}, {2, 1200, 0x18}, {3, 1600, 0x20}, {4, 2400, 0x30},
                                       {5, 3200, 0x40}, {0, 0, 0xFF},    {0, 0, 0xFF},    {0, 0, 0xFF}};
    const auto stages = mouse->GetDPI();
    ASSERT_EQ(stages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stages[i].Level, expected[i].Level) << i;
        EXPECT_EQ(stages[i].DPI, expected[i].DPI) << i;
        EXPECT_EQ(stages[i].Value, expected[i].Value) << i;
    }
    for (const Bytes& w : writes()) {
        EXPECT_EQ(w.size(), 16u);
        EXPECT_TRUE(w[1] >= 0x60 && w[1] <= 0x62) << int(w[1]);
    }
}

TEST_F(DongleSession, KeyMapThroughTheDongleErasesEveryBankAndWritesTwentyTwoPiecesEach) {
    const Profile profile = keyMapProfile();
    const Bytes image = mouse::encodeFlashData(profile);
    ASSERT_TRUE(mouse->SetKeyDefine(profile));

    const auto w = writes();
    ASSERT_EQ(w.size(), 16u * 24 + 1);
    for (std::size_t bank = 0; bank < 16; ++bank) {
        const Bytes& erase = w[bank * 24];
        EXPECT_EQ(erase[1], 0x53);
        EXPECT_EQ(erase[2], bank);
        EXPECT_EQ(erase[3], static_cast<std::uint8_t>(~bank));
        for (std::size_t piece = 0; piece < 22; ++piece) {
            const Bytes& fifo = w[bank * 24 + 1 + piece];
            ASSERT_EQ(fifo[1], 0x51) << bank << "/" << piece;
            EXPECT_EQ(fifo[2], piece * 12);
            EXPECT_EQ(fifo[3], piece < 21 ? 12 : 4);
        }
        const Bytes& commit = w[bank * 24 + 23];
        EXPECT_EQ(commit[1], 0x50);
        EXPECT_EQ(commit[2] | commit[3] << 8, bank * 256);
        EXPECT_EQ(commit[4], 0);  // a full 256-byte chunk
    }
    EXPECT_EQ(w.back()[1], 0x60);
    EXPECT_EQ(w.back()[2], 0x80);

    const Bytes flash = plugged.mouse->flash();
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 4096), image);
    EXPECT_EQ(plugged.mouse->state().KeyMapInUse, image);
}

TEST_F(DongleSession, SnipeEntriesComeFromTheRememberedSensor) {
    ConfigData c;
    c.SnipeDPIPlus.Value = 0x20;
    c.SnipeDPISub.Value = 0x77;  // no step of the sensor has it
    c.DPILEDs = std::vector<LEDDefine>{{0, "#ff0000"}, {1, "#00ff00"}};
    ASSERT_TRUE(mouse->SetConfigData(c));

    // No sensor known yet: the snipe entries stay zero.
    auto before = mouse->GetConfigData();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->SnipeDPIPlus.Value, 0);
    EXPECT_EQ(before->SnipeDPIPlus.DPI, 0);

    ASSERT_TRUE(mouse->GetDeviceInfo());
    auto after = mouse->GetConfigData();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->SnipeDPIPlus.Level, 3);
    EXPECT_EQ(after->SnipeDPIPlus.DPI, 1600);
    EXPECT_EQ(after->SnipeDPIPlus.Value, 0x20);
    EXPECT_EQ(after->SnipeDPISub.Value, 0);
    EXPECT_EQ(after->SnipeDPISub.DPI, 0);
    ASSERT_TRUE(after->DPILEDs);
    EXPECT_EQ((*after->DPILEDs)[1].Value, "#00ff00");
}

TEST_F(DongleSession, SetDPIPadsTheCodesAndSetsTheStagePerMode) {
    const std::vector<DPI> six = {{1, 800, 0x10}, {2, 1200, 0x18}, {3, 1600, 0x20},
                                  {4, 2400, 0x30}, {5, 3200, 0x40}, {6, 4000, 0x50}};
    ASSERT_TRUE(mouse->SetDPI(six, {0, 1, 2, 0x105}));
    const auto w = writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0][1], 0x62);
    EXPECT_EQ(w[0][2], 0x80);
    EXPECT_EQ(Bytes(w[0].begin() + 3, w[0].begin() + 11), (Bytes{0x10, 0x18, 0x20, 0x30, 0x40, 0x50, 0xFF, 0xFF}));
    EXPECT_EQ(w[1][1], 0x60);
    EXPECT_EQ(w[1][3], 0x0F);
    const auto s = plugged.mouse->state();
    EXPECT_EQ(Bytes(s.DPICodes.begin(), s.DPICodes.end()), (Bytes{0x10, 0x18, 0x20, 0x30, 0x40, 0x50, 0xFF, 0xFF}));
    EXPECT_EQ(s.Modes[3].DPIStage, 5);  // 0x105 narrowed to 8 bits, then to the stage bits
}

TEST_F(DongleSession, ListsOfTheWrongSizeAreRefusedWithoutTraffic) {
    const std::vector<DPI> nine(9, DPI{1, 800, 0x10});
    const std::vector<DPI> two(2, DPI{1, 800, 0x10});
    const std::vector<std::uint64_t> four = {0, 1, 2, 3};
    struct Case {
        const char* what;
        bool (*run)(Device&, const std::vector<DPI>&, const std::vector<DPI>&, const std::vector<std::uint64_t>&);
    } cases[] = {
        {"nine stages", [](Device& d, auto& nine, auto&, auto& four) { return d.SetDPI(nine, four); }},
        {"three mode stages", [](Device& d, auto&, auto& two, auto&) { return d.SetDPI(two, {0, 1, 2}); }},
        {"five mode stages", [](Device& d, auto&, auto& two, auto&) { return d.SetDPI(two, {0, 1, 2, 3, 4}); }},
        {"three USB rates", [](Device& d, auto&, auto&, auto& four) { return d.SetReportRate({1, 1, 1}, four); }},
        {"five wireless rates",
         [](Device& d, auto&, auto&, auto& four) { return d.SetReportRate(four, {1, 1, 1, 1, 1}); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.run(*mouse, nine, two, four)) << c.what;
        EXPECT_EQ(plugged.config->writeCalls(), 0u) << c.what;
    }
    // The same shapes with the right sizes do reach the mouse.
    EXPECT_TRUE(mouse->SetReportRate({3, 3, 2, 1}, {1, 1, 1, 1}));
    const auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(Bytes(w[0].begin() + 4, w[0].begin() + 8), (Bytes{0xD0, 0xD0, 0x90, 0x50}));
}

TEST_F(DongleSession, ModeLightingAndAdvancedSettingsReachTheMouse) {
    ASSERT_TRUE(mouse->SetMode(2));
    EXPECT_EQ(plugged.mouse->state().Mode, 2);
    LEDEffect e;
    e.BLMode = 3;
    e.BLDirection = 1;
    e.Brightness = 4;
    e.Speed = 2;
    e.Color = 5;
    ASSERT_TRUE(mouse->SetLEDEffect(e));
    EXPECT_EQ(plugged.mouse->state().LED.Mode, 3);
    AdvanceSetting a;
    a.WLDeepSleep = 3;
    a.MoveWakeUp = true;
    ASSERT_TRUE(mouse->SetAdvanceSetting(a));
    EXPECT_EQ(plugged.mouse->state().Advanced.WLDeepSleep, 3);
    EXPECT_TRUE(mouse->Reset());
    EXPECT_TRUE(eventually([&] { return plugged.mouse->state().ResetCount == 1; }));
}

TEST_F(DongleSession, UnsupportedOperationsAndAClosedDongleSendNothing) {
    EXPECT_EQ(mouse->Start(nullptr), "device not supported Start()");
    EXPECT_EQ(mouse->Stop(), "device not supported Stop()");
    EXPECT_FALSE(mouse->IsRun());
    EXPECT_FALSE(mouse->UpgradeFireware("firmware.bin", nullptr));
    EXPECT_FALSE(mouse->SetCustomLE({}));
    EXPECT_EQ(mouse->Close(), "");
    EXPECT_FALSE(dongle->SetKeyDefine(keyMapProfile()));
    EXPECT_FALSE(dongle->SetLEDEffect({}));
    EXPECT_FALSE(dongle->Reset());
    EXPECT_EQ(plugged.config->writeCalls(), 0u);
    // The mouse's Close left the dongle open.
    EXPECT_TRUE(mouse->GetDeviceInfo());

    EXPECT_EQ(dongle->Close(), "");
    EXPECT_EQ(dongle->Close(), "drvice already close");
    plugged.config->clearWrites();
    const std::size_t before = plugged.config->writeCalls();
    EXPECT_FALSE(mouse->GetDeviceInfo());
    EXPECT_TRUE(mouse->GetDPI().empty());
    EXPECT_FALSE(mouse->SetKeyDefine(keyMapProfile()));
    EXPECT_FALSE(mouse->Reset());
    EXPECT_EQ(plugged.config->writeCalls(), before);
}

TEST_F(DongleSession, AMouseOutOfRangeFailsEveryRelayAfterThreeAttempts) {
    plugged.firmware->setMouseInRange(false);
    EXPECT_FALSE(mouse->SetMode(1));
    EXPECT_EQ(writes().size(), 3u);
    // The dongle itself still answers and says so.
    auto info = dongle->GetDeviceInfo();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->Mouse.Online);
}

// A link report that comes while a command to the mouse waits for its answer is read by that
// command and is not its answer: the notifier still hears it once the command is done.
TEST_F(DongleSession, ALinkReportThatComesDuringARelayedCommandStillReachesTheNotifier) {
    RecordingNotifier notifier;
    ASSERT_EQ(dongle->Start(&notifier), "");
    // The answer takes 200 ms to cross the radio both ways, of the 300 the command waits.
    plugged.firmware->radio().setLatency(std::chrono::milliseconds(100));
    const std::size_t before = plugged.config->writeCalls();
    std::thread command([&] { EXPECT_TRUE(mouse->SetMode(1)); });
    ASSERT_TRUE(eventually([&] { return plugged.config->writeCalls() > before; }));
    plugged.firmware->setMouseBattery(90, false);
    command.join();
    // Answers the command left unread reach the notifier too, under the mouse's key.
    auto linkReport = [&] {
        for (const auto& r : notifier.reports())
            if (r.first == path()) return std::optional<DeviceInfo>(r.second);
        return std::optional<DeviceInfo>();
    };
    ASSERT_TRUE(eventually([&] { return linkReport().has_value(); }));
    EXPECT_EQ(linkReport()->Mouse.Battery, 90);
    EXPECT_EQ(plugged.mouse->state().Mode, 1);
    dongle->Stop();
}

// The dongle acknowledges its switch to the boot loader and leaves the bus at once, so an
// attempt that misses the acknowledgement leaves nothing to write to. Its reader, busy
// handing on a link report (as a reader thread not yet run on a loaded machine), passes the
// acknowledgement on only after the exchange's wait: it still counts.
TEST_F(DongleSession, TheBootAcknowledgementCountsEvenWhenTheReaderPassesItOnLate) {
    class BusyNotifier final : public DeviceNotifier {
    public:
        explicit BusyNotifier(sim::DongleFirmware& firmware) : firmware_(firmware) {}
        void Panic() override {}
        void ReadData(const std::string&, const DeviceInfo&) override {
            busy = true;
            // Busy until the switch went out, then for longer than the exchange waits.
            eventually([&] { return firmware_.state().BootRequested; });
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * session::kAnswerWaitMs));
        }
        std::atomic<bool> busy{false};

    private:
        sim::DongleFirmware& firmware_;
    } notifier(*plugged.firmware);
    ASSERT_EQ(dongle->Start(&notifier), "");
    plugged.firmware->setKeyboardLink({false, false, 20});  // sends a link report
    ASSERT_TRUE(eventually([&] { return notifier.busy.load(); }));

    EXPECT_TRUE(dongle->UpgradeFireware("firmware.bin", nullptr));
    EXPECT_TRUE(plugged.firmware->state().BootRequested);
    EXPECT_FALSE(plugged.config->plugged());
    EXPECT_EQ(plugged.config->writeCalls(), 1u);
    dongle->Stop();  // before the notifier goes
}

}  // namespace
}  // namespace telvik::driver::dongle
