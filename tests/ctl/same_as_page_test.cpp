// Every telvikctl write leaves the emulated device exactly as the same action on its page:
// the command runs on one set of emulated devices, the page's requests (as the page's code
// builds them) on another, and the two devices' settings and flash must be the same, and
// different from a fresh device's.
#include <functional>

#include "tests/ctl/ctl_fixture.hpp"

using namespace telvik;
using namespace telvik::testing;
using OJson = nlohmann::ordered_json;

namespace {

// The record of the first device the list shows with that model Type (wired or not).
OJson record(Rig& rig, bool wireless, const std::string& type) {
    OJson list = rig.page("GetDeviceList", OJson::object()).payload;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it.value()["RFDevice"] == wireless && it.value()["Model"]["Type"] == type) {
            OJson r = it.value();
            r["Key"] = it.key();
            return r;
        }
    return nullptr;
}

void expectTrue(Rig& rig, const std::string& name, const OJson& payload) {
    ctl::Reply r = rig.page(name, payload);
    EXPECT_FALSE(r.error) << name;
    EXPECT_EQ(r.payload, true) << name << " " << payload.dump();
}

struct Case {
    const char* what;
    const char* device;  // the control channel's name of the device it changes
    std::vector<std::string> words;
    std::function<void(Rig&, const std::filesystem::path& file)> page;
};

// The wireless mouse (model 0x00710106: stages 800 1200 1600 2400 3200 4000 5000 6400 with
// the codes 16 24 32 48 64 80 100 128) and the wired keyboard of demo mode.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"DPI stages and the stage of each mode", "dongle0", {"dpi", "mouse1", "800", "1600", "3200", "--levels", "1,2,3,3"},
         [](Rig& rig, const auto&) {
             OJson m = record(rig, true, "Mouse");
             expectTrue(rig, "SetDPI",
                        {{"Device", m["Key"]},
                         {"Mode", 0},
                         {"DPI",
                          {{"DPIs", OJson::parse(R"([{"Level":1,"DPI":800,"Value":16},{"Level":3,"DPI":1600,"Value":32},
                                                   {"Level":5,"DPI":3200,"Value":64}])")},
                           {"DPILevels", {0, 1, 2, 2}}}}});
         }},
        {"report rates of the current mode", "dongle0", {"rate", "mouse1", "--usb", "500", "--wireless", "125Hz"},
         [](Rig& rig, const auto&) {
             OJson m = record(rig, true, "Mouse");
             OJson usb = m["Info"]["USBReports"], wl = m["Info"]["WLReports"];
             usb[0] = 2;
             wl[0] = 0;
             expectTrue(rig, "SetReportRate", {{"Device", m["Key"]}, {"ReportRate", {{"USBReports", usb}, {"WLReports", wl}}}});
         }},
        {"mode, counted from 1", "dongle0", {"mode", "mouse1", "3"},
         [](Rig& rig, const auto&) { expectTrue(rig, "SetMode", {{"Device", record(rig, true, "Mouse")["Key"]}, {"Mode", 2}}); }},
        {"a mouse's effect with brightness and speed", "dongle0",
         {"lighting", "mouse1", "breathing", "--brightness", "2", "--speed", "1"},
         [](Rig& rig, const auto&) {
             OJson m = record(rig, true, "Mouse");
             OJson le = m["Info"]["LEDEffect"];
             le["BLMode"] = 4;
             le["Brightness"] = 2;
             le["Speed"] = 3;  // the page's speed slider is reversed
             expectTrue(rig, "SetLEDEffect", {{"Device", m["Key"]}, {"LEDEffect", le}});
         }},
        {"advanced settings", "dongle0", {"advanced", "mouse1", "WLPrimarySleep=30s", "silentaltitude=3mm", "MoveWakeUp=off"},
         [](Rig& rig, const auto&) {
             OJson m = record(rig, true, "Mouse");
             OJson a = m["Info"]["AdvanceSetting"];
             a["WLPrimarySleep"] = 1;
             a["SilentAltitude"] = 2;
             a["MoveWakeUp"] = false;
             expectTrue(rig, "SetAdvanceSetting", {{"Device", m["Key"]}, {"AdvanceSetting", a}});
         }},
        {"a keyboard's effect with speed, colour and direction", "keyboard0",
         {"lighting", "keyboard0", "Wave", "--speed", "3", "--colour", "cyan", "--direction", "1"},
         [](Rig& rig, const auto&) {
             OJson k = record(rig, false, "Keyboard");
             OJson le = k["Info"]["LEDEffect"];
             le["BLMode"] = 4;
             le["Speed"] = 1;
             le["Color"] = 5;
             le["BLDirection"] = 1;
             expectTrue(rig, "SetLEDEffect", {{"Device", k["Key"]}, {"LEDEffect", le}});
         }},
        {"a key map file applied", "keyboard0", {"keymap", "keyboard0", "apply", "@file"},
         [](Rig& rig, const std::filesystem::path& file) {
             OJson k = record(rig, false, "Keyboard");
             // The page's import, then "Profile Apply".
             ctl::Reply p = rig.page("ImportProfile", {{"ModelID", "0x00960025"}, {"Path", file.string()}});
             ASSERT_TRUE(p.payload.is_object());
             OJson profile = {{"KeySet", p.payload["KeySet"]}};
             expectTrue(rig, "SetProfile", {{"ModelID", "0x00960025"}, {"Profile", profile}});
             expectTrue(rig, "SetKeyDefine", {{"Device", k["Key"]}, {"Profile", profile}});
         }},
    };
    return c;
}

// A key map file of the keyboard whose Esc sends F1.
std::filesystem::path keymapFile(const std::filesystem::path& folder) {
    OJson p = ctl::defaultProfile("0x00960025");
    p["KeySet"][0][0]["Value"] = "0x203A";
    OJson file = {{"Version", 1}, {"ModelID", "0x00960025"}, {"KeySet", p["KeySet"]}};
    std::filesystem::path path = folder / "esc-is-f1.kpf";
    std::ofstream(path) << file.dump();
    return path;
}

TEST(SameAsPage, EveryWriteLeavesTheDeviceAsThePageDoes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        Rig fresh, byCtl, byPage;
        TempFolder files;
        const auto file = keymapFile(files.path());
        std::vector<std::string> words = c.words;
        for (auto& w : words)
            if (w == "@file") w = file.string();
        CtlRun r = byCtl.ctl(words);
        ASSERT_EQ(r.status, 0) << r.err;
        c.page(byPage, file);
        EXPECT_EQ(byCtl.settings(c.device), byPage.settings(c.device));
        EXPECT_EQ(byCtl.flash(c.device), byPage.flash(c.device));
        EXPECT_NE(byCtl.settings(c.device), fresh.settings(c.device)) << "the command changed nothing";
        // What the page saves (a key map's profile) is saved alike.
        const auto saved = std::filesystem::path("accounts/0/devices/0x00960025/profile.kpf");
        EXPECT_EQ(CtlUser::slurp(byCtl.data() / saved), CtlUser::slurp(byPage.data() / saved));
    }
}

// The mouse page's "Device Reset": the saved key map goes back to the defaults, the mouse
// restores its own; then this model's page puts its lighting on the first effect.
TEST(SameAsPage, ResetAsTheMousePageDoes) {
    Rig rig;
    ASSERT_EQ(rig.ctl({"lighting", "mouse1", "Breathing"}).status, 0);
    ASSERT_EQ(rig.ctl({"dpi", "mouse1", "6400", "--levels", "1,1,1,1"}).status, 0);
    CtlRun r = rig.ctl({"reset", "mouse1"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json s = rig.settings("dongle0");
    EXPECT_EQ(s["DPICodes"][0], 16) << "the mouse restored its stages";
    EXPECT_EQ(s["LED"]["Mode"], 1) << "the model's page chooses the first effect after a reset";
    OJson saved = rig.page("GetProfile", {{"ModelID", "0x00710106"}}).payload;
    ASSERT_TRUE(saved.is_object());
    // The keys' functions, whatever else the store writes beside them.
    auto functions = [](const OJson& keySet) {
        std::vector<std::string> out;
        for (const auto& layer : keySet)
            for (const auto& k : layer) out.push_back(std::to_string(k["Index"].get<int>()) + "=" + k["Value"].get<std::string>());
        return out;
    };
    EXPECT_EQ(functions(saved["KeySet"]), functions(ctl::defaultProfile("0x00710106")["KeySet"]));
}

}  // namespace
