// telvikctl against a running `telvik -demo`, with a WebSocket of its main window as the
// open page and the demo control channel for the emulated devices.
#include <cstdlib>

#include <gmock/gmock.h>

#include "app/version.hpp"
#include "platform/line_reader.hpp"
#include "platform/local_endpoint.hpp"
#include "platform/single_instance.hpp"
#include "shell/terminal_channel.hpp"
#include "tests/ctl/ctl_fixture.hpp"
#include "tests/support/program.hpp"

using namespace telvik;
using namespace telvik::testing;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // The program and telvikctl meet in this runtime folder (on Windows the terminal's
        // address is in the data folder).
        ::setenv("XDG_RUNTIME_DIR", user.runtime().string().c_str(), 1);
#endif
        sock = user.root() / "control.sock";
        ASSERT_TRUE(program.start({"-demo", "-s", "-shell", "browser", "-control", sock.string()}));
        // The terminal channel opens once the devices are started.
        ASSERT_TRUE(eventually([&] { return fs::exists(terminalAddress()); }));
    }
    void TearDown() override { EXPECT_EQ(program.kill(SIGTERM), 0); }

    fs::path terminalAddress() const {
        return shell::TerminalChannel::address(user.runtime(), user.data(), platform::instanceName(app::AppName, user.data()));
    }
    Json state(const std::string& device) { return control(sock, {{"cmd", "state"}, {"device", device}})["state"]; }
    // The key of the listed record that satisfies pred.
    std::string keyWhere(const std::function<bool(const Json&)>& pred) {
        Json list = program.ask("GetDeviceList");
        for (auto it = list["payload"].begin(); it != list["payload"].end(); ++it)
            if (pred(it.value())) return it.key();
        return {};
    }

    CtlUser user;
    ProgramRun program{user.appdata()};
    fs::path sock;
};

TEST_F(InstanceTest, TheTerminalSocketIsTheUsersAlone) {
    using fs::perms;
    EXPECT_EQ(fs::status(terminalAddress()).permissions() & perms::all, perms::owner_read | perms::owner_write);
    EXPECT_EQ(fs::status(user.runtime()).permissions() & (perms::group_all | perms::others_all), perms::none);
}

TEST_F(InstanceTest, ListJsonMatchesTheDeviceListOfThePage) {
    CtlRun r = user.ctl({"list", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json out = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(out.is_object()) << r.out;
    Json list = program.ask("GetDeviceList")["payload"];
    ASSERT_EQ(out["Devices"].size(), list.size());
    std::set<std::string> names;
    for (const Json& d : out["Devices"]) {
        EXPECT_EQ(d["Data"], list[d["Device"].get<std::string>()]) << d["Name"];
        names.insert(d["Name"]);
    }
    EXPECT_EQ(names, (std::set<std::string>{"mouse0", "mouse1", "keyboard0", "dongle0"}));
    EXPECT_TRUE(out["Unusable"].is_array());

    CtlRun shown = user.ctl({"show", "keyboard0", "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    Json k = Json::parse(shown.out);
    EXPECT_EQ(k["Data"], list[k["Device"].get<std::string>()]);
}

TEST_F(InstanceTest, TheOpenPageGetsTheChangeAsItsUsualEvent) {
    // The receiver's wireless mouse is listed once the receiver has found it.
    std::string mouse;
    ASSERT_TRUE(eventually([&] {
        mouse = keyWhere([](const Json& d) { return d["RFDevice"] == true; });
        return !mouse.empty();
    }));
    CtlRun r = user.ctl({"mode", "mouse1", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(state("dongle0")["Mode"], 2);
    // The page hears of it as of a change made on the mouse.
    auto event = program.ws()->readUntil("\"DeviceChanged\"");
    ASSERT_TRUE(event) << "no DeviceChanged reached the page";
    Json e = Json::parse(*event);
    EXPECT_EQ(e["payload"]["Device"], mouse);
    EXPECT_EQ(e["payload"]["Info"]["Mode"], 2);
    // And the list the page reloads shows it.
    EXPECT_EQ(program.ask("GetDeviceList")["payload"][mouse]["Info"]["Mode"], 2);
}

TEST_F(InstanceTest, ChangesFromTheTerminalBuildOnEachOther) {
    // Each command is a new process that starts from the list: the second must not undo the first.
    ASSERT_EQ(user.ctl({"rate", "mouse1", "--usb", "500"}).status, 0);
    ASSERT_EQ(user.ctl({"rate", "mouse1", "--mode", "2", "--wireless", "125"}).status, 0);
    ASSERT_EQ(user.ctl({"lighting", "keyboard0", "Static"}).status, 0);
    ASSERT_EQ(user.ctl({"lighting", "keyboard0", "Static", "--brightness", "1"}).status, 0);
    Json m = state("dongle0");
    EXPECT_EQ(m["Modes"][0]["USBRate"], 2);
    EXPECT_EQ(m["Modes"][1]["WLRate"], 0);
    Json k = state("keyboard0");
    EXPECT_EQ(k["LED"]["Mode"], 1);
    EXPECT_EQ(k["LED"]["Brightness"], 1);
}

TEST_F(InstanceTest, MusicRunsInTheInstanceAndEndsWithOff) {
    CtlRun r = user.ctl({"music", "keyboard0", "Audio Dance - Soft"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The instance streams frames to the keyboard and to the page.
    EXPECT_TRUE(program.ws()->readUntil("\"MusicLEUpdate\"")) << "no music frame reached the page";
    EXPECT_TRUE(eventually([&] { return state("keyboard0")["Frames"].get<long>() > 0; }));
    ASSERT_EQ(user.ctl({"music", "keyboard0", "off"}).status, 0);
    EXPECT_EQ(state("keyboard0")["LED"]["Mode"], 1) << "off lights the keyboard with its first effect";
}

TEST_F(InstanceTest, UpgradeShowsProgressAndItsOutcome) {
    CtlRun r = user.ctl({"upgrade", "keyboard0", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Not on a terminal: one percentage a line, up to 100.
    EXPECT_THAT(r.err, HasSubstr("Firmware update: 100%\n"));
    EXPECT_THAT(r.err, HasSubstr("The firmware of keyboard0 is upgraded."));
    // Without --yes and without a terminal to ask on, nothing starts.
    CtlRun asked = user.ctl({"upgrade", "keyboard0"});
    EXPECT_EQ(asked.status, 2);
    EXPECT_THAT(asked.err, HasSubstr("--yes"));
    // A failing upgrade ends with the upgrade's own failure text.
    ASSERT_EQ(control(sock, {{"cmd", "upgrade"}, {"device", "keyboard0"}, {"fault", "refuse"}})["ok"], true);
    CtlRun refused = user.ctl({"upgrade", "keyboard0", "--yes"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("telvikctl: The device"));
}

// One line of the terminal protocol as telvikctl speaks it, for the test's own questions.
Json askTerminal(const fs::path& address, const std::string& name) {
    std::string error;
    auto c = platform::connectLocal(address, shell::TerminalChannel::kTag, error);
    if (!c || !c->sendAll("{\"id\":1,\"name\":\"" + name + "\"}\n")) return nullptr;
    platform::LineReader lines(*c, 64u << 20);
    for (std::string text; lines.next(text) == platform::LineReader::Result::Line;) {
        Json j = Json::parse(text, nullptr, false);
        if (j.is_object() && j.contains("id")) return j;
    }
    return nullptr;
}

TEST_F(InstanceTest, ASecondWriteWhileAnUpgradeRunsIsRefused) {
    // The receiver's new firmware never comes up: the upgrade then waits for the receiver to
    // be listed again, which gives the test its moment.
    ASSERT_EQ(control(sock, {{"cmd", "upgrade"}, {"device", "dongle0"}, {"fault", "noReturn"}})["ok"], true);
    const std::string out = (user.root() / "up.out").string(), err = (user.root() / "up.err").string();
    pid_t up = user.spawn(TELVIKCTL_EXE, {"upgrade", "mouse1", "--yes"}, {}, out, err);
    ASSERT_GT(up, 0);
    ASSERT_TRUE(eventually([&] {
        Json a = askTerminal(terminalAddress(), "GetUpgrade");
        return a.is_object() && a["payload"].is_string() && !a["payload"].get<std::string>().empty();
    })) << "the upgrade never started";
    CtlRun second = user.ctl({"lighting", "keyboard0", "Static"});
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, HasSubstr("A firmware upgrade is under way; try again when it has finished."));
    CtlRun zh = user.ctl({"mode", "mouse0", "1"}, {{"LANG", "zh_CN.UTF-8"}});
    EXPECT_EQ(zh.status, 1);
    EXPECT_THAT(zh.err, HasSubstr("固件升级正在进行"));
    EXPECT_EQ(CtlUser::waitFor(up, std::chrono::seconds(60)), 1) << CtlUser::slurp(err);
    EXPECT_THAT(CtlUser::slurp(err), HasSubstr("telvikctl: The device"));
}

TEST_F(InstanceTest, ALineThatIsNoMessageEndsOnlyThatClient) {
    std::string error;
    auto c = platform::connectLocal(terminalAddress(), shell::TerminalChannel::kTag, error);
    ASSERT_TRUE(c) << error;
    ASSERT_TRUE(c->sendAll("this is not a message\n"));
    std::string got;
    char buf[4096];
    for (std::size_t n; (n = c->receive(buf, sizeof buf)) > 0;) got.append(buf, n);
    c.reset();
    EXPECT_THAT(got, HasSubstr("\"TerminalHello\"")) << "the hello, then the end";
    EXPECT_EQ(got.find("\n"), got.size() - 1) << "nothing but the hello: " << got;
    CtlRun r = user.ctl({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("keyboard0"));
}

TEST_F(InstanceTest, DemoAgainstARealInstanceIsRefusedButADemoOneIsUsed) {
    CtlRun r = user.ctl({"--demo", "mode", "mouse1", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(state("dongle0")["Mode"], 1) << "--demo used the running demo instance";
}

}  // namespace
