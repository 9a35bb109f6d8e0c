// The device manager with a wired keyboard beside a wired mouse: the keyboard is listed under
// its own driver and model, its lighting keys reach the application, and the keyboard's
// operations reach its session.
#include <gtest/gtest.h>

#include "driver/keyboard/keyboard_image.hpp"
#include "driver/manager/manager.hpp"
#include "sim/emulator.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"
#include "sim/mouse/mouse_firmware.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_notifier.hpp"

namespace telvik::driver::manager {
namespace {

using namespace std::chrono_literals;
using telvik::testing::eventually;

std::shared_ptr<const Model> model(std::string id, std::string type, std::uint32_t fwid, std::uint16_t version) {
    auto m = std::make_shared<Model>();
    m->ModelID = std::move(id);
    m->Name = "TELVIK test model";
    m->Type = std::move(type);
    m->FWID = fwid;
    m->FWVersion = version;
    return m;
}

TEST(KeyboardInTheManager, ListedMatchedRoutedAndReporting) {
    sim::EmulatorBackend backend;
    const sim::keyboard::KeyboardFactory kbf;
    const sim::mouse::MouseFactory mf;
    sim::PluggedKeyboard kb = sim::plugWiredKeyboard(backend, "sim/kb0");
    sim::WiredMouse mouse = sim::makeWiredMouse("sim/mouse0");
    backend.plug(mouse.config, mouse.firmware);
    backend.plug(mouse.pointer, mouse.pointerFirmware);

    telvik::testing::RecordingNotifier recorder;
    auto manager = NewManager(backend, &recorder, {.refreshInterval = 20ms, .watchHotplug = false});
    manager->SetModelList({model("0x00710012", "Mouse", mf.FWID, mf.FWVersion),
                           model("0x00960025", "Keyboard", kbf.FWID, kbf.FWVersion)});
    ASSERT_EQ(manager->Start(), "");
    const std::string key = kb.config->info().Path;
    ASSERT_TRUE(eventually([&] { return manager->GetDeviceList()->size() == 2; }));

    // Only the configuration interface is claimed, by the keyboard driver, as its model.
    auto rec = manager->GetDeviceData(key);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Model->ModelID, "0x00960025");
    EXPECT_EQ(rec->Driver->Info().Name, "KB");
    EXPECT_EQ(rec->Info->FWID, kbf.FWID);
    EXPECT_TRUE(rec->Device->IsRun());
    EXPECT_FALSE(manager->GetDeviceData(kb.typing->info().Path));
    EXPECT_EQ(manager->GetDeviceData(mouse.config.Path)->Driver->Info().Name, "Mouse");

    // Operations are routed to the keyboard's session.
    const std::vector<LEDDefine> leds = {{0, "#ff0000"}, {119, "#0000ff"}};
    ASSERT_TRUE(manager->SetCustomLE(key, leds));
    const auto flash = kb.firmware->flash();
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 0x1000, flash.begin() + 0x1100), keyboard::encodeCustomLE(leds));
    const auto back = manager->GetCustomLE(key);
    ASSERT_EQ(back.size(), 120u);
    EXPECT_EQ(back[0].Value, "#f80000");
    EXPECT_EQ(back[119].Value, "#0000f8");
    ASSERT_TRUE(manager->UpdateLE(key, leds));
    EXPECT_EQ(kb.firmware->state().Frames, 1u);
    EXPECT_FALSE(manager->SetDPI(key, {}, {1, 1, 1, 1}));

    // A lighting key pressed on the keyboard reaches the application as a state change.
    kb.firmware->pressLightingKey(sim::keyboard::LightingKey::NextEffect, *kb.config);
    ASSERT_TRUE(recorder.waitChanges(1));
    EXPECT_EQ(recorder.changes()[0].first, key);
    EXPECT_EQ(recorder.changes()[0].second.LEDEffect.BLMode, kb.firmware->state().LED.Mode);

    // Unplugged: the manager retires the session whose reader was still running.
    kb.config->unplug();
    kb.typing->unplug();
    ASSERT_TRUE(eventually([&] { return manager->GetDeviceList()->size() == 1; }));
    EXPECT_FALSE(rec->Device->IsRun());
    EXPECT_EQ(rec->Device->Close(), "drvice already close");
    EXPECT_EQ(manager->Stop(), "");
    EXPECT_EQ(recorder.panics(), 0);
}

}  // namespace
}  // namespace telvik::driver::manager
