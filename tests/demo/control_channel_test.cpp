// The demo control channel's commands against the emulated devices of demo mode.
#include "demo/control_channel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace telvik;
using Json = nlohmann::json;

namespace {

// GoogleTest builds a fresh fixture for each test, so unplugged devices, armed faults, changed
// flash and traffic logs never carry over from one test to the next. Tests drive the devices in
// two ways: through JSON commands to the control, and through the device backend, which opens a
// device by path as an application would.
class DemoControlTest : public ::testing::Test {
protected:
    // The request goes out as text and the reply is parsed from text, so each command crosses the
    // channel's real interface. A reply that is not valid JSON throws here and fails the test.
    Json run(const Json& request) { return Json::parse(control.handle(request.dump())); }
    // The entry of the list for one device.
    Json listed(const std::string& name) {
        // An unknown name gives an empty object. Looking up "plugged" in it then yields null,
        // which equals neither true nor false, so the caller's comparison fails instead of passing
        // by accident.
        const Json list = run({{"cmd", "list"}});
        for (const Json& d : list["devices"])
            if (d["device"] == name) return d;
        return Json::object();
    }
    demo::DemoDevices devices;
    // Must stay declared after devices: members are initialised in declaration order and this one
    // is built from devices.
    demo::DemoControl control{devices};
};

TEST_F(DemoControlTest, FlashStateAndButtons) {
    // No "device" is given, and the reply is compared with the mouse's factory flash: commands
    // without a name go to mouse0.
    auto flash = run({{"cmd", "flash"}, {"address", 0x1000}, {"length", 4}});
    ASSERT_EQ(flash["ok"], true);
    auto factory = sim::mouse::factoryFlash();
    // Four bytes at two hex digits each, plus the terminating zero.
    char expected[9];
    std::snprintf(expected, sizeof expected, "%02x%02x%02x%02x", factory[0x1000], factory[0x1001], factory[0x1002],
                  factory[0x1003]);
    EXPECT_EQ(flash["hex"], expected);
    // Without address and length the whole flash comes back, two digits per byte.
    EXPECT_EQ(run({{"cmd", "flash"}})["hex"].get<std::string>().size(), 2 * sim::mouse::kFlashBytes);

    auto before = run({{"cmd", "state"}})["state"];
    EXPECT_EQ(run({{"cmd", "press"}, {"button", "dpi"}})["ok"], true);
    auto after = run({{"cmd", "state"}})["state"];
    // The DPI stage is kept per mode, so the same mode index has to be used on both snapshots;
    // comparing different modes would prove nothing about the button.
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

    // A second mouse of its own, listed after the mouse and the keyboard plugged at start.
    EXPECT_EQ(run({{"cmd", "plug"}, {"device", "mouse1"}})["ok"], true);
    EXPECT_EQ(run({{"cmd", "list"}})["devices"].size(), 4u);  // with the keyboard and the dongle plugged at start
    EXPECT_EQ(listed("mouse1")["plugged"], true);
    // Device names become part of paths such as sim/mouse0/cfg, so a name with path characters is
    // refused.
    EXPECT_EQ(run({{"cmd", "plug"}, {"device", "../x"}})["ok"], false);

    // Writes fail as the fault says, then work again.
    EXPECT_EQ(run({{"cmd", "fault"}, {"fault", "failWrites"}, {"count", 1}})["ok"], true);
    auto opened = devices.backend().Open("sim/mouse0/cfg");
    ASSERT_TRUE(opened.device);
    // The content does not matter here. With a count of 1 the first write uses up the fault and
    // the identical second one goes through.
    std::vector<std::uint8_t> report(65, 0);
    EXPECT_FALSE(opened.device->Write(report).ok());
    EXPECT_TRUE(opened.device->Write(report).ok());

    // In each row the outer braces are the Case, the next pair the JSON object and the innermost
    // ones its key and value pairs. The JSON library turns a list into an object only when every
    // element is a pair that starts with a string.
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
    // Calls handle directly, because run can only send well-formed JSON. The refusal must itself
    // be parseable JSON.
    EXPECT_EQ(Json::parse(control.handle("not json"))["ok"], false);
}

TEST_F(DemoControlTest, KeyboardFlashStateAndLightingKeys) {
    const std::string kb = "keyboard0";
    EXPECT_EQ(listed(kb)["family"], "keyboard");
    EXPECT_EQ(listed(kb)["paths"][0], "sim/keyboard0/cfg");

    // The custom lighting block was never written.
    auto block = run({{"cmd", "flash"}, {"device", kb}, {"address", 0x1000}, {"length", 256}});
    ASSERT_EQ(block["ok"], true);
    // Unwritten flash reads as 0xFF, so 256 bytes give 512 times the digit f.
    EXPECT_EQ(block["hex"], std::string(512, 'f'));
    EXPECT_EQ(run({{"cmd", "flash"}, {"device", kb}})["hex"].get<std::string>().size(), 2 * sim::keyboard::kFlashBytes);

    auto before = run({{"cmd", "state"}, {"device", kb}})["state"];
    EXPECT_EQ(before["KeyMap"].get<std::string>().size(), 2 * 4096u);
    // The state shows the same bytes as the flash read at 0x1000, in the same hex form.
    EXPECT_EQ(before["CustomLE"], block["hex"]);
    EXPECT_EQ(before["LastFrame"], "");
    EXPECT_EQ(before["LayerValid"], Json::array({true, true, true, true}));

    EXPECT_EQ(run({{"cmd", "press"}, {"device", kb}, {"button", "color"}})["ok"], true);
    auto after = run({{"cmd", "state"}, {"device", kb}})["state"];
    // The color key must change the color alone; the lighting mode is checked to stay as it was.
    EXPECT_NE(after["LED"]["Color"], before["LED"]["Color"]);
    EXPECT_EQ(after["LED"]["Mode"], before["LED"]["Mode"]);
    EXPECT_EQ(run({{"cmd", "press"}, {"device", kb}, {"button", "dpi"}})["ok"], false);

    // The last complete LED frame the keyboard was sent.
    auto opened = devices.backend().Open("sim/keyboard0/cfg");
    ASSERT_TRUE(opened.device);
    // A frame is sent as eight pieces of 32 bytes. The second byte carries the piece number in its
    // low bits, 0x30 to 0x37, and the remaining 30 bytes are filled with that number so that each
    // piece can be recognised in the result.
    for (std::uint8_t k = 0; k < 8; ++k) {
        std::vector<std::uint8_t> piece(32, k);
        piece[0] = 0x0F;
        piece[1] = static_cast<std::uint8_t>(0x30 | k);
        ASSERT_TRUE(opened.device->Write(piece).ok());
    }
    const std::string frame = run({{"cmd", "state"}, {"device", kb}})["state"]["LastFrame"];
    // The two leading bytes of each piece are not part of the frame: 8 pieces of 30 bytes make 240
    // bytes, or 480 digits. The frame therefore starts with piece 0's filler "00" and its last
    // byte, at digit 478, is piece 7's "07".
    ASSERT_EQ(frame.size(), 480u);
    EXPECT_EQ(frame.substr(0, 2), "00");
    EXPECT_EQ(frame.substr(478), "07");

    EXPECT_EQ(run({{"cmd", "unplug"}, {"device", kb}})["ok"], true);
    EXPECT_EQ(run({{"cmd", "press"}, {"device", kb}, {"button", "effect"}})["ok"], false);
    // An unplugged keyboard refuses presses but can still be asked for its state.
    EXPECT_EQ(run({{"cmd", "state"}, {"device", kb}})["plugged"], false);
}

TEST_F(DemoControlTest, TheDonglesPeersChangeTheirLinkAndTheMouseItsRange) {
    // Asks for the state anew on every call, so each check sees the effect of the command just
    // before it.
    auto link = [&] { return run({{"cmd", "state"}, {"device", "dongle0"}})["state"]["Link"]; };
    EXPECT_EQ(link()["Mouse"], (Json{{"Online", true}, {"Charge", false}, {"Battery", 74}}));

    // Without "peer" the command applies to the mouse; the peer named "keyboard" in requests
    // appears as "KB" in the state.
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

// The model information request of the mouse protocol: the mouse answers it.
std::vector<std::uint8_t> modelInfoRequest() {
    // Only the first two bytes are set, the other 62 stay zero. The answer begins with the same
    // two bytes, which is how the traffic test recognises it.
    std::vector<std::uint8_t> r(64, 0);
    r[0] = 0x0E;
    r[1] = 0x21;
    return r;
}

TEST_F(DemoControlTest, TrafficLogsWritesAndAnswersWithinItsBound) {
    auto opened = devices.backend().Open("sim/mouse0/cfg");
    ASSERT_TRUE(opened.device);
    ASSERT_TRUE(opened.device->Write(modelInfoRequest()).ok());
    ASSERT_EQ(run({{"cmd", "press"}, {"button", "dpi"}})["ok"], true);

    // Returns the newest three reports, oldest first: the request, its answer, then the report
    // caused by the press.
    auto reply = run({{"cmd", "traffic"}, {"count", 3}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    auto reports = reply["reports"];
    ASSERT_EQ(reports.size(), 3u) << reply.dump();
    EXPECT_EQ(reports[0]["dir"], "out");
    EXPECT_EQ(reports[0]["hex"].get<std::string>().substr(0, 4), "0e21");
    EXPECT_EQ(reports[1]["dir"], "in");  // its answer
    EXPECT_EQ(reports[1]["hex"].get<std::string>().substr(0, 4), "0e21");
    EXPECT_EQ(reports[2]["dir"], "in");  // the button's status report

    // The log keeps the newest reports only.
    std::vector<std::uint8_t> unknown(64, 0x55);
    for (std::size_t i = 0; i < sim::VirtualDevice::kTrafficLimit + 10; ++i) ASSERT_TRUE(opened.device->Write(unknown).ok());
    auto all = run({{"cmd", "traffic"}, {"count", sim::VirtualDevice::kTrafficLimit}})["reports"];
    EXPECT_EQ(all.size(), sim::VirtualDevice::kTrafficLimit);
    for (const auto& r : all) EXPECT_EQ(r["dir"], "out");
    // A count above the limit is refused, not cut down to it.
    EXPECT_EQ(run({{"cmd", "traffic"}, {"count", sim::VirtualDevice::kTrafficLimit + 1}})["ok"], false);
}

TEST_F(DemoControlTest, FaultAtHitsOnlyTheNthWrite) {
    // The three faults differ in what the writer notices: failWrite reports an error, drop accepts
    // the write but gives no answer, and vanish accepts it and leaves the mouse unplugged.
    struct Case {
        const char* fault;
        bool writeFails;
        bool answered;
        bool pluggedAfter;
    } cases[] = {
        {"failWrite", true, false, true},
        {"drop", false, false, true},
        {"vanish", false, false, false},  // gone: what it answered goes with it
    };
    for (const auto& c : cases) {
        // Plugging a mouse that is already plugged also succeeds, so every round starts with a
        // plugged mouse whatever the row before did to it.
        ASSERT_EQ(run({{"cmd", "plug"}})["ok"], true);
        auto opened = devices.backend().Open("sim/mouse0/cfg");
        ASSERT_TRUE(opened.device) << c.fault;
        // Writes are counted afresh in each round: with "at" 3 the next two succeed and the third
        // is hit, although earlier rounds have already written to this mouse.
        ASSERT_EQ(run({{"cmd", "faultAt"}, {"at", 3}, {"fault", c.fault}})["ok"], true) << c.fault;
        std::uint8_t buffer[64];
        for (int i = 1; i <= 2; ++i) {
            ASSERT_TRUE(opened.device->Write(modelInfoRequest()).ok()) << c.fault << " write " << i;
            // Taking each answer at once leaves none queued, so the read after the third write can
            // only see what that write produced.
            EXPECT_GT(opened.device->Read(buffer, 1000).bytes, 0) << c.fault << " write " << i;
        }
        EXPECT_EQ(!opened.device->Write(modelInfoRequest()).ok(), c.writeFails) << c.fault;
        EXPECT_EQ(opened.device->Read(buffer, 0).bytes > 0, c.answered) << c.fault;
        // Entry 0 is mouse0, which stays in the list when it is unplugged.
        EXPECT_EQ(run({{"cmd", "list"}})["devices"][0]["plugged"], c.pluggedAfter) << c.fault;
        if (c.pluggedAfter) {
            // The fault is spent: the next write is answered again.
            ASSERT_TRUE(opened.device->Write(modelInfoRequest()).ok()) << c.fault;
            EXPECT_GT(opened.device->Read(buffer, 1000).bytes, 0) << c.fault;
        }
    }
    EXPECT_EQ(run({{"cmd", "faultAt"}, {"at", 1}, {"fault", "melt"}})["ok"], false);
    EXPECT_EQ(run({{"cmd", "faultAt"}})["ok"], false);
}

TEST_F(DemoControlTest, WriteFlashAndIdentity) {
    // Hex digits are accepted in either case and read back in lower case.
    ASSERT_EQ(run({{"cmd", "writeFlash"}, {"address", 0x10F0}, {"hex", "A1b2"}})["ok"], true);
    EXPECT_EQ(run({{"cmd", "flash"}, {"address", 0x10F0}, {"length", 2}})["hex"], "a1b2");

    // In order: an odd number of digits, characters that are not hex, no address, two bytes
    // starting at the last address, and an unknown device.
    struct Case {
        Json request;
    } refused[] = {
        {{{"cmd", "writeFlash"}, {"address", 0}, {"hex", "abc"}}},
        {{{"cmd", "writeFlash"}, {"address", 0}, {"hex", "zz"}}},
        {{{"cmd", "writeFlash"}, {"hex", "00"}}},
        {{{"cmd", "writeFlash"}, {"address", sim::mouse::kFlashBytes - 1}, {"hex", "0000"}}},
        {{{"cmd", "writeFlash"}, {"device", "nobody"}, {"address", 0}, {"hex", "00"}}},
    };
    for (const auto& c : refused) EXPECT_EQ(run(c.request)["ok"], false) << c.request.dump();
    // The two-byte write above would have fitted by one byte. The last byte must still hold its
    // factory value, since a write past the end is refused as a whole.
    EXPECT_EQ(run({{"cmd", "flash"}, {"address", sim::mouse::kFlashBytes - 1}, {"length", 1}})["hex"],
              [] {
                  char two[3];
                  std::snprintf(two, sizeof two, "%02x", sim::mouse::factoryFlash().back());
                  return std::string(two);
              }());

    auto identity = run({{"cmd", "state"}})["state"]["Identity"];
    // A default-constructed factory record holds the identity that the plugged mouse has to
    // report.
    sim::mouse::MouseFactory factory;
    EXPECT_EQ(identity["DeviceID"], factory.DeviceID);
    EXPECT_EQ(identity["FWID"], factory.FWID);
    EXPECT_EQ(identity["FWVersion"], factory.FWVersion);
}

}  // namespace
