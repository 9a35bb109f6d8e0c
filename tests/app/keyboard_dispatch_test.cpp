// The pages' keyboard lighting messages through the dispatcher and the manager to an
// emulated keyboard beside the fixture's mouse.
#include "tests/app/app_fixture.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/music/music_le_manager.hpp"
#include "platform/audio_capture_signal.hpp"

#include "sim/keyboard/keyboard_firmware.hpp"

namespace telvik::testing {
namespace {

class KeyboardDispatch : public AppFixture {
protected:
    static constexpr const char* kKeyboard = "sim/kb0/cfg";
    void SetUp() override {
        AppFixture::SetUp();
        kb = sim::plugWiredKeyboard(backend, "sim/kb0");
    }
    sim::PluggedKeyboard kb;
};

TEST_F(KeyboardDispatch, SetCustomLEAndGetCustomLEReachTheKeyboard) {
    makeReady();
    ASSERT_TRUE(eventually([&] { return dm->GetDeviceData(kKeyboard) != nullptr; }));

    // Never written: null, as for a failed read.
    auto none = reply("GetCustomLE", R"({"Device":"sim/kb0/cfg"})");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->name, "GetCustomLE.callback");
    EXPECT_EQ(none->payload, "null");

    auto set = reply("SetCustomLE",
                     R"({"Device":"sim/kb0/cfg","CustomLE":[{"Index":3,"Value":"#FF0000"},{"Index":119,"Value":"#ffffff"}]})");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->name, "SetCustomLE.callback");
    EXPECT_EQ(set->payload, "true");
    EXPECT_EQ(kb.firmware->flash()[0x1000 + 6], 0x1F);  // LED 3's colour word, low byte

    auto got = reply("GetCustomLE", R"({"Device":"sim/kb0/cfg"})");
    ASSERT_TRUE(got && got->payload);
    const auto leds = nlohmann::json::parse(*got->payload);
    ASSERT_EQ(leds.size(), 120u);
    EXPECT_EQ(leds[3]["Value"], "#f80000");
    EXPECT_EQ(leds[119]["Value"], "#f8f8f8");
    EXPECT_EQ(leds[0]["Value"], "#000000");

    // The mouse has no custom lighting block.
    EXPECT_EQ(reply("SetCustomLE", R"({"Device":"sim/mouse0/cfg","CustomLE":[]})")->payload, "false");
}

TEST_F(KeyboardDispatch, MusicEffectStartsOneCaptureAndAnOrdinaryEffectStopsItFirst) {
    makeReady();
    ASSERT_TRUE(eventually([&] { return dm->GetDeviceData(kKeyboard) != nullptr; }));

    auto started = reply("SetLEDEffect", R"({"Device":"sim/kb0/cfg","LEDEffect":{"BLMode":101,"Gain":100,"Smooth":8}})");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->name, "SetLEDEffect.callback");
    EXPECT_EQ(started->payload, "true");
    EXPECT_EQ(application->mlem().sessionKeys(), std::vector<std::string>{kKeyboard});
    ASSERT_EQ(captures.opened().size(), 1u);
    EXPECT_EQ(captures.running(), 1u);
    EXPECT_EQ(kb.firmware->state().LED.Mode, 31);  // the keyboard shows the frames it is sent

    // Another music mode keeps the session and its capture.
    EXPECT_EQ(reply("SetLEDEffect", R"({"Device":"sim/kb0/cfg","LEDEffect":{"BLMode":104,"Gain":100}})")->payload,
              "true");
    EXPECT_EQ(captures.opened().size(), 1u);
    EXPECT_EQ(application->mlem().session(kKeyboard)->lighting().mode, 104);

    // Sound arrives: the page and the keyboard get frames with lit keys.
    const auto capture = captures.opened().front();
    for (std::uint64_t block = 0; block < 8; ++block)
        ASSERT_TRUE(capture->deliver(platform::generateTestSignal(block * 512, 512, 12800, 1)));
    ASSERT_TRUE(eventually([&] {
        for (const auto& m : mainWindow.sent("MusicLEUpdate"))
            if (m.payload && m.payload->find(R"({"Device":"sim/kb0/cfg","LEData":[{"Index":)") == 0) return true;
        return false;
    })) << "no frame with lit keys reached the page";
    ASSERT_TRUE(eventually([&] {
        const auto frame = kb.firmware->state().LastFrame;
        return std::any_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b != 0; });
    })) << "no lit frame reached the keyboard";

    // An ordinary effect ends the music lighting, then reaches the keyboard.
    auto ordinary = reply("SetLEDEffect", R"({"Device":"sim/kb0/cfg","LEDEffect":{"BLMode":2,"Brightness":3}})");
    EXPECT_EQ(ordinary->payload, "true");
    EXPECT_TRUE(application->mlem().sessionKeys().empty());
    EXPECT_EQ(captures.running(), 0u);
    EXPECT_FALSE(capture->deliver(platform::generateTestSignal(0, 512, 12800, 1)));
    EXPECT_EQ(kb.firmware->state().LED.Mode, 2);
    EXPECT_EQ(captures.opened().size(), 1u);
}

}  // namespace
}  // namespace telvik::testing
