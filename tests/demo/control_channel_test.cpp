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
    // The entry of the list for one device.
    Json listed(const std::string& name) {
        const Json list = run({{"cmd", "list"}});
        for (const Json& d : list["devices"])
            if (d["device"] == name) return d;
        return Json::object();
    }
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
    EXPECT_EQ(listed("mouse0")["plugged"], false);
    EXPECT_EQ(run({{"cmd", "press"}, {"button", "dpi"}})["ok"], false);  // nothing to press on a cable-less mouse
    EXPECT_EQ(run({{"cmd", "plug"}})["ok"], true);
    EXPECT_EQ(listed("mouse0")["plugged"], true);

    // A second mouse of its own.
    EXPECT_EQ(run({{"cmd", "plug"}, {"device", "mouse1"}})["ok"], true);
    EXPECT_EQ(run({{"cmd", "list"}})["devices"].size(), 3u);  // with the dongle plugged at start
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
        {{{"cmd", "link"}, {"device", "mouse0"}, {"online", false}}},  // a wired mouse has no link
        {{{"cmd", "battery"}, {"device", "dongle0"}, {"percent", 101}}},
        {{{"cmd", "battery"}, {"device", "dongle0"}, {"peer", "headset"}}},
        {{{"nothing", 1}}},
    };
    for (const auto& c : refused) EXPECT_EQ(run(c.request)["ok"], false) << c.request.dump();
    EXPECT_EQ(Json::parse(control.handle("not json"))["ok"], false);
}

TEST_F(DemoControlTest, TheDonglesPeersChangeTheirLinkAndTheMouseItsRange) {
    auto link = [&] { return run({{"cmd", "state"}, {"device", "dongle0"}})["state"]["Link"]; };
    EXPECT_EQ(link()["Mouse"], (Json{{"Online", true}, {"Charge", false}, {"Battery", 74}}));

    EXPECT_EQ(run({{"cmd", "battery"}, {"device", "dongle0"}, {"percent", 20}, {"charging", true}})["ok"], true);
    EXPECT_EQ(link()["Mouse"], (Json{{"Online", true}, {"Charge", true}, {"Battery", 20}}));
    EXPECT_EQ(run({{"cmd", "battery"}, {"device", "dongle0"}, {"charging", false}})["ok"], true);
    EXPECT_EQ(link()["Mouse"]["Battery"], 20);  // left out: kept
    EXPECT_EQ(run({{"cmd", "battery"}, {"device", "dongle0"}, {"peer", "keyboard"}, {"percent", 9}})["ok"], true);
    EXPECT_EQ(link()["KB"]["Battery"], 9);

    EXPECT_EQ(run({{"cmd", "link"}, {"device", "dongle0"}, {"online", false}})["ok"], true);
    EXPECT_EQ(link()["Mouse"]["Online"], false);
    // Out of range the mouse's own buttons still work; "state" is the wireless mouse's.
    auto before = run({{"cmd", "state"}, {"device", "dongle0"}})["state"];
    EXPECT_EQ(run({{"cmd", "press"}, {"device", "dongle0"}, {"button", "mode"}})["ok"], true);
    EXPECT_NE(run({{"cmd", "state"}, {"device", "dongle0"}})["state"]["Mode"], before["Mode"]);
    EXPECT_EQ(run({{"cmd", "link"}, {"device", "dongle0"}, {"online", true}})["ok"], true);
    EXPECT_EQ(link()["Mouse"]["Online"], true);
    EXPECT_EQ(run({{"cmd", "link"}, {"device", "dongle0"}, {"peer", "keyboard"}, {"online", false}})["ok"], true);
    EXPECT_EQ(link()["KB"]["Online"], false);
}

}  // namespace
