// The pages' keyboard lighting messages through the dispatcher and the manager to an
// emulated keyboard beside the fixture's mouse.
#include "tests/app/app_fixture.hpp"

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace telvik::testing
