// The program in demo mode with the desktop shell on a private X display: its windows as
// the window system sees them, the DPI indicator after a press of the emulated mouse's DPI
// button, and the ways the program ends.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/desktop/x_display.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace telvik::testing;
using Json = nlohmann::json;

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The page's bridge and the window system need a few seconds under Xvfb; the bound only
// stops a hang.
constexpr auto kDesktopBound = 30s;

class DesktopShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display = new XDisplay(); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(display->ok()) << "Xvfb did not start";
        appdata = fs::temp_directory_path() / ("telvik-desktop-" + std::to_string(::getpid()));
        fs::remove_all(appdata);
        fs::create_directories(appdata / "TELVIK");
        sock = appdata / "control.sock";
    }
    void TearDown() override {
        for (pid_t p : {second, first})
            if (p > 0) {
                ::kill(p, SIGTERM);
                waitExit(p);
            }
        fs::remove_all(appdata);
    }

    pid_t start(std::vector<std::string> args, const std::string& logName) {
        args.insert(args.begin(), TELVIK_EXE);
        auto env = display->env();
        env.push_back("APPDATA=" + appdata.string());
        // The program's standard error, for the lines it writes about its pages.
        return spawnLogged(args, env, appdata / logName);
    }
    static pid_t spawnLogged(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
        std::vector<std::string> wrapped{"sh", "-c", "exec \"$0\" \"$@\" 2>>'" + log.string() + "'"};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        return spawnWith(wrapped, env);
    }

    // The first instance, once its main page runs (and, unless it starts silently, once its
    // main window is on the screen).
    void startFirst(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"-demo", "-control", sock.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        first = start(args, "first.log");
        ASSERT_GT(first, 0);
        ASSERT_TRUE(eventually([&] { return log().find("the page of window main is running") != std::string::npos; },
                               kDesktopBound))
            << log();
        if (std::find(extra.begin(), extra.end(), "-s") != extra.end()) return;
        ASSERT_TRUE(eventually([&] { return display->window("main").has_value(); }, kDesktopBound));
        mainId = *display->window("main");
    }
    std::string log() const { return readAll(appdata / "first.log"); }

    // A second start with these arguments; its exit status.
    int startSecond(std::vector<std::string> args) {
        args.insert(args.begin(), "-demo");
        second = start(args, "second.log");
        int status = waitExit(second, kDesktopBound);
        second = -1;
        return status;
    }

    bool eventuallyState(const std::string& id, const std::string& map, const std::string& wm = {}) {
        return eventually(
            [&] { return display->mapState(id) == map && (wm.empty() || display->wmState(id) == wm); }, kDesktopBound);
    }

    static inline XDisplay* display = nullptr;
    fs::path appdata, sock;
    pid_t first = -1, second = -1;
    std::string mainId, dpiId;
};

TEST_F(DesktopShellTest, MainWindowShowsItsPageAndTheIndicatorFollowsTheDpiButton) {
    // A chosen variant of the emulated mouse's model gives its stages their resolutions.
    std::ofstream(appdata / "TELVIK" / "AppConfig.json")
        << R"({"Language":"en","DPIWindow":true,"ModelSelect":"0x00710012-STD"})";
    startFirst();
    ASSERT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
    EXPECT_EQ(display->size(mainId), std::make_pair(1200, 900));
    EXPECT_EQ(display->position(mainId), std::make_pair((1920 - 1200) / 2, (1080 - 900) / 2)) << "centred";
    // The indicator starts hidden: it has no window on the screen yet.
    EXPECT_FALSE(display->window("dpi").has_value());

    ASSERT_TRUE(eventually([&] { return control(sock, {{"cmd", "list"}})["ok"] == true; }, kDesktopBound));
    auto pressed = control(sock, {{"cmd", "press"}, {"device", "mouse0"}, {"button", "dpi"}});
    ASSERT_EQ(pressed["ok"], true) << pressed.dump();
    ASSERT_TRUE(eventually([&] { return display->window("dpi").has_value(); }, kDesktopBound));
    dpiId = *display->window("dpi");
    ASSERT_TRUE(eventuallyState(dpiId, "IsViewable")) << "the indicator did not show";
    EXPECT_EQ(display->size(dpiId), std::make_pair(300, 200));
    // Work area right - 320, bottom - 260 of the 1920 x 1080 screen without panels.
    EXPECT_EQ(display->position(dpiId), std::make_pair(1600, 820));
    EXPECT_TRUE(display->screenshot(fs::path(TELVIK_BINARY_DIR) / "screenshots" / "desktop-main-and-dpi.png"));
    // Its page hides it ten seconds after the last change.
    EXPECT_TRUE(eventually([&] { return display->mapState(dpiId) != "IsViewable"; }, kDesktopBound));
    EXPECT_EQ(display->mapState(mainId), "IsViewable");
}

TEST_F(DesktopShellTest, PageMessagesMinimiseHideAndShowTheWindow) {
    startFirst();
    ASSERT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
    display->x("xdotool windowactivate --sync " + mainId);

    // The header's minimise button sends "MinimizeApp".
    display->x("xdotool mousemove --window " + mainId + " 1140 28 click 1");
    EXPECT_TRUE(eventuallyState(mainId, "IsUnMapped", "Iconic")) << display->wmState(mainId);
    // Without a tray host, a second start brings the window back ("ShowWindow" does the same).
    EXPECT_EQ(startSecond({}), 0);
    EXPECT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));

    // Escape sends "CloseApp": the window hides and the program keeps running.
    display->x("xdotool windowactivate --sync " + mainId + " key Escape");
    EXPECT_TRUE(eventually([&] { return display->mapState(mainId) == "IsUnMapped" && display->wmState(mainId) != "Iconic"; },
                           kDesktopBound))
        << display->wmState(mainId);
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the program ended";
    EXPECT_EQ(startSecond({}), 0);
    EXPECT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
}

TEST_F(DesktopShellTest, SilentStartKeepsTheWindowHidden) {
    startFirst({"-s"});
    // The page runs, the window is not on the screen: never shown, it has no mapped window.
    if (auto shown = display->window("main")) {
        EXPECT_NE(display->mapState(*shown), "IsViewable");
    }
    // Without a tray host, a second start is the way back to the window.
    EXPECT_EQ(startSecond({}), 0);
    ASSERT_TRUE(eventually([&] { return display->window("main").has_value(); }, kDesktopBound));
    mainId = *display->window("main");
    EXPECT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
}

// The debug menu's "Debug" (Ctrl+D) widens each shown window by 700 pixels for the
// inspector, and the next use restores it.
TEST_F(DesktopShellTest, DebugSwitchWidensTheWindowAndRestoresIt) {
    startFirst();
    ASSERT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
    display->x("xdotool windowactivate --sync " + mainId + " key ctrl+d");
    EXPECT_TRUE(eventually([&] { return display->size(mainId) == std::make_pair(1900, 900); }, kDesktopBound))
        << display->size(mainId).first;
    EXPECT_TRUE(display->screenshot(fs::path(TELVIK_BINARY_DIR) / "screenshots" / "desktop-debug.png"));
    display->x("xdotool windowactivate --sync " + mainId + " key ctrl+d");
    EXPECT_TRUE(eventually([&] { return display->size(mainId) == std::make_pair(1200, 900); }, kDesktopBound))
        << display->size(mainId).first;
}

TEST_F(DesktopShellTest, SecondStartWithKEndsTheFirst) {
    startFirst();
    EXPECT_EQ(startSecond({"-k"}), 0);
    EXPECT_EQ(waitExit(first, kDesktopBound), 0);
    first = -1;
}

TEST_F(DesktopShellTest, ClosingTheMainWindowEndsTheProgramWithStatusZero) {
    startFirst();
    ASSERT_TRUE(eventuallyState(mainId, "IsViewable"));
    display->x("wmctrl -i -c " + mainId);
    EXPECT_EQ(waitExit(first, kDesktopBound), 0) << log();
    first = -1;
}

// Which shell runs: the desktop shell is the default where a display is present; without
// one the program says so in one line and serves its pages through the browser shell, and
// -shell browser picks that one on purpose.
TEST_F(DesktopShellTest, BrowserShellWithoutADisplayOrByOption) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool display;
        bool saysNoDisplay;
    };
    const Case cases[] = {
        {"asked for the desktop shell, no display", {"-shell", "desktop"}, false, true},
        {"default, no display", {}, false, true},
        {"-shell browser with a display", {"-shell", "browser"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(appdata / "TELVIK");
        std::vector<std::string> args{TELVIK_EXE, "-demo", "-s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = c.display ? display->env() : std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY="};
        env.push_back("APPDATA=" + appdata.string());
        fs::remove(appdata / "fallback.log");
        first = spawnLogged(args, env, appdata / "fallback.log");
        EXPECT_TRUE(eventually([&] { return fs::exists(appdata / "TELVIK" / "browser.url"); }, kDesktopBound))
            << readAll(appdata / "fallback.log");
        if (c.display) {
            EXPECT_FALSE(display->window("main").has_value()) << "a desktop window opened";
        }
        // The browser shell's program does not even load the window libraries.
        const std::string maps = readAll(fs::path("/proc") / std::to_string(first) / "maps");
        EXPECT_NE(maps.find("libc.so"), std::string::npos) << "no memory map read";
        EXPECT_EQ(maps.find("libwebkit2gtk"), std::string::npos) << "WebKitGTK is loaded";
        EXPECT_EQ(maps.find("libgtk-3"), std::string::npos) << "GTK is loaded";
        ::kill(first, SIGTERM);
        EXPECT_EQ(waitExit(first, kDesktopBound), 0);
        first = -1;
        const std::string log = readAll(appdata / "fallback.log");
        EXPECT_EQ(log.find("no graphical display") != std::string::npos, c.saysNoDisplay) << log;
    }
}

}  // namespace
