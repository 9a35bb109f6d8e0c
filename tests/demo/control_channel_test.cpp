// The demo control channel's commands against the emulated devices of demo mode.
#include "demo/control_channel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace telvik;
using Json = nlohmann::json;

namespace {

class DemoControlTest : public ::testing::Test {
protected:
    Json run(const Json& request) { return Json::parse(control.handle(request.dump())); }
    demo::DemoDevices devices;
    demo::DemoControl control{devices};
};

TEST_F(DemoControlTest, FlashStateAndButtons) {
    auto flash = run({{"cmd", "flash"}, {"address", 0x1000}, {"length", 4}});
    ASSERT_EQ(flash["ok"], true);
    auto factory = sim::mouse::factoryFlash();
    char expected[9];
    std::snprintf(expected, sizeof expected, "%02x%02x%02x%02x", factory[0x1000], factory[0x1001], factory[0x1002],
                  factory[0x1003]);
    EXPECT_EQ(flash["hex"], expected);
    EXPECT_EQ(run({{"cmd", "flash"}})["hex"].get<std::string>().size(), 2 * sim::mouse::kFlashBytes);

    auto before = run({{"cmd", "state"}})["state"];
    EXPECT_EQ(run({{"cmd", "press"}, {"button", "dpi"}})["ok"], true);
    auto after = run({{"cmd", "state"}})["state"];
    int mode = after["Mode"];
    EXPECT_NE(after["Modes"][mode]["DPIStage"], before["Modes"][mode]["DPIStage"]);
    EXPECT_EQ(run({{"cmd", "press"}, {"button", "wheel"}})["ok"], false);
}

TEST_F(DemoControlTest, PlugUnplugAndFaults) {
    EXPECT_EQ(run({{"cmd", "unplug"}})["ok"], true);
    EXPECT_EQ(run({{"cmd", "list"}})["devices"][0]["plugged"], false);
    EXPECT_EQ(run({{"cmd", "press"}, {"button", "dpi"}})["ok"], false);  // nothing to press on a cable-less mouse
    EXPECT_EQ(run({{"cmd", "plug"}})["ok"], true);
    EXPECT_EQ(run({{"cmd", "list"}})["devices"][0]["plugged"], true);

    // A second mouse of its own, listed after the mouse and the keyboard plugged at start.
    EXPECT_EQ(run({{"cmd", "plug"}, {"device", "mouse1"}})["ok"], true);
    const auto listed = run({{"cmd", "list"}})["devices"];
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1]["device"], "keyboard0");
    EXPECT_EQ(listed[2]["device"], "mouse1");
    EXPECT_EQ(run({{"cmd", "plug"}, {"device", "../x"}})["ok"], false);

    // Writes fail as the fault says, then work again.
    EXPECT_EQ(run({{"cmd", "fault"}, {"fault", "failWrites"}, {"count", 1}})["ok"], true);
    auto opened = devices.backend().Open("sim/mouse0/cfg");
    ASSERT_TRUE(opened.device);
    std::vector<std::uint8_t> report(65, 0);
    EXPECT_FALSE(opened.device->Write(report).ok());
    EXPECT_TRUE(opened.device->Write(report).ok());

    struct Case {
        Json request;
    } refused[] = {
        {{{"cmd", "fault"}, {"fault", "melt"}}},
        {{{"cmd", "fault"}, {"fault", "drop"}, {"count", -1}}},
        {{{"cmd", "state"}, {"device", "nobody"}}},
        {{{"cmd", "link"}}},
        {{{"nothing", 1}}},
    };
    for (const auto& c : refused) EXPECT_EQ(run(c.request)["ok"], false) << c.request.dump();
    EXPECT_EQ(Json::parse(control.handle("not json"))["ok"], false);
}

TEST_F(DemoControlTest, KeyboardFlashStateAndLightingKeys) {
    const std::string kb = "keyboard0";
    auto listed = run({{"cmd", "list"}})["devices"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["family"], "keyboard");
    EXPECT_EQ(listed[1]["paths"][0], "sim/keyboard0/cfg");

    // The custom lighting block was never written.
    auto block = run({{"cmd", "flash"}, {"device", kb}, {"address", 0x1000}, {"length", 256}});
    ASSERT_EQ(block["ok"], true);
    EXPECT_EQ(block["hex"], std::string(512, 'f'));
    EXPECT_EQ(run({{"cmd", "flash"}, {"device", kb}})["hex"].get<std::string>().size(), 2 * sim::keyboard::kFlashBytes);

    auto before = run({{"cmd", "state"}, {"device", kb}})["state"];
    EXPECT_EQ(before["KeyMap"].get<std::string>().size(), 2 * 4096u);
    EXPECT_EQ(before["CustomLE"], block["hex"]);
    EXPECT_EQ(before["LastFrame"], "");
    EXPECT_EQ(before["LayerValid"], Json::array({true, true, true, true}));

    EXPECT_EQ(run({{"cmd", "press"}, {"device", kb}, {"button", "color"}})["ok"], true);
    auto after = run({{"cmd", "state"}, {"device", kb}})["state"];
    EXPECT_NE(after["LED"]["Color"], before["LED"]["Color"]);
    EXPECT_EQ(after["LED"]["Mode"], before["LED"]["Mode"]);
    EXPECT_EQ(run({{"cmd", "press"}, {"device", kb}, {"button", "dpi"}})["ok"], false);

    // The last complete LED frame the keyboard was sent.
    auto opened = devices.backend().Open("sim/keyboard0/cfg");
    ASSERT_TRUE(opened.device);
    for (std::uint8_t k = 0; k < 8; ++k) {
        std::vector<std::uint8_t> piece(32, k);
        piece[0] = 0x0F;
        piece[1] = static_cast<std::uint8_t>(0x30 | k);
        ASSERT_TRUE(opened.device->Write(piece).ok());
    }
    const std::string frame = run({{"cmd", "state"}, {"device", kb}})["state"]["LastFrame"];
    ASSERT_EQ(frame.size(), 480u);
    EXPECT_EQ(frame.substr(0, 2), "00");
    EXPECT_EQ(frame.substr(478), "07");

    EXPECT_EQ(run({{"cmd", "unplug"}, {"device", kb}})["ok"], true);
    EXPECT_EQ(run({{"cmd", "press"}, {"device", kb}, {"button", "effect"}})["ok"], false);
    EXPECT_EQ(run({{"cmd", "state"}, {"device", kb}})["plugged"], false);
}

}  // namespace
