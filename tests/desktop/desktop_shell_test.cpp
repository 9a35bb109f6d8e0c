// The program in demo mode with the desktop shell on a private X display: its windows as
// the window system sees them, the DPI indicator after a press of the emulated mouse's DPI
// button, and the ways the program ends.

#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/desktop/window_fit.hpp"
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

// A press on the header's empty stretch (between the tabs and the device selector) and a
// drag: the window system moves the window along with the pointer.
TEST_F(DesktopShellTest, DraggingTheHeaderMovesTheWindow) {
    startFirst();
    ASSERT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
    display->x("xdotool windowactivate --sync " + mainId);
    const auto before = display->position(mainId);
    display->x("xdotool mousemove --window " + mainId + " 700 30 mousedown 1");
    // The move starts once the page has told the shell; until then the pointer goes on moving.
    const bool moved = eventually(
        [&] {
            display->x("xdotool mousemove_relative -- 2 1");
            const auto now = display->position(mainId);
            return now.first > before.first + 10 && now.second > before.second + 5;
        },
        kDesktopBound);
    display->x("xdotool mouseup 1");
    EXPECT_TRUE(moved) << "the window stayed at " << display->position(mainId).first << ","
                       << display->position(mainId).second;
    EXPECT_EQ(display->mapState(mainId), "IsViewable");
}

// The inspector opened by the debug switch or by a click on the logo, closed by its own
// close button: the window is 1200 pixels wide again and the next "Debug" opens it anew.
TEST_F(DesktopShellTest, ClosingTheInspectorByItsOwnButtonRestoresTheWindow) {
    startFirst();
    ASSERT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
    struct Case {
        const char* what;
        std::string open;
    };
    const Case cases[] = {
        {"the debug switch", "key ctrl+d"},
        {"a click on the logo", "mousemove --window " + mainId + " 60 30 click 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        display->x("xdotool windowactivate --sync " + mainId + " " + c.open);
        ASSERT_TRUE(eventually([&] { return display->size(mainId) == std::make_pair(1900, 900); }, kDesktopBound))
            << display->size(mainId).first;
        // The docked inspector's close button is the first of its toolbar, at its top left.
        EXPECT_TRUE(eventually(
            [&] {
                display->x("xdotool mousemove --window " + mainId + " 1214 13 click 1");
                return display->size(mainId) == std::make_pair(1200, 900);
            },
            kDesktopBound))
            << display->size(mainId).first;
    }
    // The debug state went with the inspector: the switch opens it again, and closes it.
    display->x("xdotool windowactivate --sync " + mainId + " key ctrl+d");
    EXPECT_TRUE(eventually([&] { return display->size(mainId) == std::make_pair(1900, 900); }, kDesktopBound));
    display->x("xdotool windowactivate --sync " + mainId + " key ctrl+d");
    EXPECT_TRUE(eventually([&] { return display->size(mainId) == std::make_pair(1200, 900); }, kDesktopBound));
}

// A right-click on the page offers "Debug" alone; in a text field Cut, Copy and Paste come
// before it; none of the engine's own entries (Back, Reload, Open Frame, Inspect Element,
// Select All, ...) is offered. The entries are told by what they do: a click on the page
// menu's only row and on the field menu's last switches the debug state on (the window
// widens for the inspector), and the field menu's first and third rows cut and paste its text.
TEST_F(DesktopShellTest, ContextMenuOffersDebugAndTextEditingOnly) {
    startFirst();
    ASSERT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
    display->x("xdotool windowactivate --sync " + mainId);
    // The menu is a pop-up menu window of the program.
    struct Menu {
        std::string id;
        int x = 0, y = 0, width = 0, height = 0;
    };
    auto shownMenu = [&]() -> std::optional<Menu> {
        std::istringstream ids(display->x("xdotool search --onlyvisible --name TELVIK"));
        for (std::string id; std::getline(ids, id);)
            if (display->x("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("POPUP_MENU") != std::string::npos) {
                Menu m{id};
                std::tie(m.x, m.y) = display->position(id);
                std::tie(m.width, m.height) = display->size(id);
                return m;
            }
        return std::nullopt;
    };
    auto openMenu = [&](int x, int y) {
        std::optional<Menu> m;
        display->x("xdotool mousemove --window " + mainId + " " + std::to_string(x) + " " + std::to_string(y) + " click 3");
        EXPECT_TRUE(eventually([&] { return (m = shownMenu()).has_value() && m->height > 0; }, kDesktopBound))
            << "no menu at " << x << "," << y;
        return m.value_or(Menu{});
    };
    auto closed = [&] { return eventually([&] { return !shownMenu(); }, kDesktopBound); };
    auto widened = [&](bool wide) {
        return eventually([&] { return display->size(mainId).first == (wide ? 1900 : 1200); }, kDesktopBound);
    };

    // The footer's empty stretch: the menu has one row, "Debug".
    const Menu page = openMenu(700, 885);
    ASSERT_GT(page.height, 0);
    display->x("xdotool mousemove " + std::to_string(page.x + page.width / 2) + " " + std::to_string(page.y + page.height / 2) +
               " click 1");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(widened(true)) << "the page menu's row is not Debug";
    display->x("xdotool key ctrl+d");
    ASSERT_TRUE(widened(false));

    // The keyboard page's macro filter, with a text in it, all of it selected.
    const int fieldX = 130, fieldY = 558;
    auto textShown = [&] {
        return !display->pixels(mainId, 18, 548, 120, 20, [](int r, int g, int b) { return r > 180 && g > 180 && b > 180; })
                    .empty();
    };
    display->x("xdotool mousemove --window " + mainId + " " + std::to_string(fieldX) + " " + std::to_string(fieldY) +
               " click 1 type abc");
    ASSERT_TRUE(eventually(textShown, kDesktopBound)) << "the filter field took no text";
    display->x("xdotool key ctrl+a");
    Menu field = openMenu(fieldX, fieldY);
    // Cut, Copy, Paste and Debug: four rows (the engine's own menu of a field has twice as
    // many). A row's height and the menu's margin follow from the one-row menu's height.
    EXPECT_GE(field.height, 3 * page.height);
    EXPECT_LE(field.height, 4 * page.height);
    const double row = (field.height - page.height) / 3.0, margin = (page.height - row) / 2;
    auto choose = [&](const Menu& m, int index) {
        display->x("xdotool mousemove " + std::to_string(m.x + m.width / 2) + " " +
                   std::to_string(int(m.y + margin + row * (index + 0.5))) + " click 1");
    };
    choose(field, 0);  // Cut
    EXPECT_TRUE(closed());
    EXPECT_TRUE(eventually([&] { return !textShown(); }, kDesktopBound)) << "Cut left the text";
    choose(field = openMenu(fieldX, fieldY), 2);  // Paste
    EXPECT_TRUE(closed());
    EXPECT_TRUE(eventually(textShown, kDesktopBound)) << "Paste brought nothing back";
    choose(field = openMenu(fieldX, fieldY), 3);  // Debug
    EXPECT_TRUE(closed());
    EXPECT_TRUE(widened(true)) << "the field menu's last row is not Debug";
    display->x("xdotool key ctrl+d");
    EXPECT_TRUE(widened(false));
}

// Escape while a pop-up (the first DPI stage's colour palette) is open closes the pop-up, not
// the window; the next Escape, with nothing open, hides the window to the tray. (The page
// tests do the same for the key function pop-up and the dialogs.)
TEST_F(DesktopShellTest, EscapeClosesThePopUpBeforeTheWindow) {
    std::ofstream(appdata / "TELVIK" / "AppConfig.json")
        << R"({"Language":"en","DPIWindow":false,"ModelSelect":"0x00710012-STD"})";
    startFirst();
    ASSERT_TRUE(eventuallyState(mainId, "IsViewable", "Normal"));
    // The mouse page: the keyboard, listed first, goes.
    ASSERT_TRUE(eventually([&] { return control(sock, {{"cmd", "list"}})["ok"] == true; }, kDesktopBound));
    ASSERT_EQ(control(sock, {{"cmd", "unplug"}, {"device", "keyboard0"}})["ok"], true);
    display->x("xdotool windowactivate --sync " + mainId);
    // The mouse page is up once the dot of its first DPI stage shows red in the settings column;
    // its middle is where the red of the topmost dot gathers.
    auto red = [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; };
    std::vector<std::pair<int, int>> reds;
    const bool mousePage = eventually([&] { return !(reds = display->pixels(mainId, 700, 100, 500, 200, red)).empty(); },
                                      kDesktopBound);
    if (!mousePage) display->screenshot(fs::path(TELVIK_BINARY_DIR) / "screenshots" / "desktop-escape-no-mouse-page.png");
    ASSERT_TRUE(mousePage);
    const int top = std::min_element(reds.begin(), reds.end(), [](auto a, auto b) { return a.second < b.second; })->second;
    long sx = 0, sy = 0, n = 0;
    for (auto [x, y] : reds)
        if (y < top + 14) sx += x, sy += y, ++n;
    const int dx = int(sx / n), dy = int(sy / n);
    // A click on the dot opens its palette just below it: the palette's ground (#141414) then
    // fills the region, where the rows of stages have only the edges of their letters.
    auto paletteOpen = [&] {
        return display->pixels(mainId, dx - 12, dy + 10, 48, 60, [](int r, int g, int b) { return r == 20 && g == 20 && b == 20; })
                   .size() > 600;
    };
    ASSERT_FALSE(paletteOpen());
    ASSERT_TRUE(eventually(
        [&] {
            display->x("xdotool mousemove --window " + mainId + " " + std::to_string(dx) + " " + std::to_string(dy) + " click 1");
            return eventually(paletteOpen, 1s);
        },
        kDesktopBound));
    EXPECT_TRUE(display->screenshot(fs::path(TELVIK_BINARY_DIR) / "screenshots" / "desktop-dpi-palette.png"));

    display->x("xdotool key Escape");
    EXPECT_TRUE(eventually([&] { return !paletteOpen(); }, kDesktopBound)) << "the palette stayed";
    EXPECT_EQ(display->mapState(mainId), "IsViewable") << "the window went with the palette";
    display->x("xdotool key Escape");
    EXPECT_TRUE(eventually([&] { return display->mapState(mainId) == "IsUnMapped"; }, kDesktopBound));
}

// The pages as WebKitGTK draws them (the engine of the desktop shell), through the browser
// shell's address in a web view of the window's size and zoom: at the smallest size the pages
// are made for, at the designed one and at the sizes the window takes on 1366 x 768 and
// 1280 x 720 screens, the walk of every control of each tab finds nothing out of reach, and
// every text of the drop-down entries, slider labels and buttons reads at 4.5:1 or better.
// Screenshots with a drop-down list open are kept.
TEST_F(DesktopShellTest, PagesInWebKitKeepEveryControlReachableAndLegible) {
    std::ofstream(appdata / "TELVIK" / "AppConfig.json")
        << R"({"Language":"en","DPIWindow":false,"ModelSelect":"0x00710012-STD"})";
    // The main window shown (a hidden one is covered by the browser shell's notice), and the
    // user's browser left alone: the program's xdg-open is a stand-in that opens nothing.
    fs::create_directories(appdata / "bin");
    std::ofstream(appdata / "bin" / "xdg-open") << "#!/bin/sh\nexit 0\n";
    fs::permissions(appdata / "bin" / "xdg-open", fs::perms::owner_all);
    auto env = display->env();
    env.push_back("APPDATA=" + appdata.string());
    env.push_back("PATH=" + (appdata / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    first = spawnLogged({TELVIK_EXE, "-demo", "-shell", "browser", "-control", sock.string()}, env, appdata / "first.log");
    const fs::path urlFile = appdata / "TELVIK" / "browser.url";
    ASSERT_TRUE(eventually([&] { return !readAll(urlFile).empty(); }, kDesktopBound)) << log();
    std::string url = readAll(urlFile);
    url.erase(url.find_last_not_of(" \n\r") + 1);
    const fs::path pages = fs::path(TELVIK_SOURCE_DIR) / "tests" / "pages" / "browser";
    const fs::path script = appdata / "check.js";
    // The device page the check waits for (the main page follows an unplug within a pass).
    auto writeScript = [&](const std::string& expected) {
        std::ofstream(script) << "const expected = '" << expected << ".html';\nconst walk = "
                              << readAll(pages / "layout_walk.js") << ";\nconst contrastOf = " << readAll(pages / "contrast.js")
                              << ";\n" << readAll(fs::path(TELVIK_SOURCE_DIR) / "tests" / "desktop" / "webkit_page_check.js");
    };
    ASSERT_TRUE(eventually([&] { return control(sock, {{"cmd", "list"}})["ok"] == true; }, kDesktopBound));

    using telvik::shell::desktop::fitToWorkArea;
    struct Size {
        std::string tag;
        int width, height;
        double zoom;
        bool screenshot;
    };
    std::vector<Size> sizes{{"1024x600", 1024, 600, 1.0, true}, {"1200x900", 1200, 900, 1.0, true}};
    for (auto [w, h] : {std::pair{1366, 768}, std::pair{1280, 720}}) {
        const auto f = fitToWorkArea(1200, 900, w, h);
        sizes.push_back({"fitted-" + std::to_string(w) + "x" + std::to_string(h), f.width, f.height, f.zoom, false});
    }
    // The keyboard comes first in the list; without it the mouse page shows.
    for (const std::string page : {"keyboard", "mouse"}) {
        if (page == "mouse") {
            ASSERT_EQ(control(sock, {{"cmd", "unplug"}, {"device", "keyboard0"}})["ok"], true);
        }
        writeScript(page);
        for (const auto& size : sizes) {
            SCOPED_TRACE(page + " page at " + size.tag);
            const fs::path out = appdata / "probe.out";
            fs::remove(out);
            std::ostringstream zoom;
            zoom << size.zoom;
            pid_t probe = spawnWith({"sh", "-c", "exec \"$0\" \"$@\" >'" + out.string() + "' 2>>'" + (appdata / "probe.log").string() + "'",
                                     TELVIK_WEBKIT_PROBE, url, std::to_string(size.width), std::to_string(size.height),
                                     zoom.str(), script.string(), "hold"},
                                    display->env());
            ASSERT_GT(probe, 0);
            const bool answered =
                eventually([&] { return readAll(out).find('\n') != std::string::npos || ::waitpid(probe, nullptr, WNOHANG) != 0; },
                           90s);
            Json result;
            try {
                // The answer is the probe's first line; what the pop-up does follows it.
                std::string answer = readAll(out);
                answer.resize(std::min(answer.size(), answer.find('\n')));
                result = Json::parse(Json::parse(answer).get<std::string>());
            } catch (const std::exception& e) {
                ADD_FAILURE() << "no answer from the page (" << e.what() << "): " << readAll(appdata / "probe.log");
            }
            EXPECT_TRUE(answered);
            if (result.is_object()) {
                EXPECT_EQ(result["page"], page + ".html");
                int tab = 0;
                for (const auto& walk : result["walks"]) {
                    ++tab;
                    EXPECT_GE(walk["controls"].get<int>(), 20) << "tab " << tab;
                    for (const char* fault : {"outside", "covered", "sideways", "short", "hidden"})
                        EXPECT_TRUE(walk[fault].empty()) << "tab " << tab << ", " << fault << ": " << walk[fault].dump();
                }
                EXPECT_GE(result["walks"].size(), 2u);
                std::map<std::string, int> kinds;
                for (const auto& c : result["contrast"]) {
                    ++kinds[c["kind"].get<std::string>()];
                    EXPECT_GE(c["ratio"].get<double>(), 4.5) << c.dump();
                }
                for (const char* kind : {"option", "slider label", "button"}) EXPECT_GT(kinds[kind], 0) << kind;
                if (size.screenshot) {
                    // The probe's window, and the list's own pop-up window once it opens.
                    std::optional<std::string> id;
                    ASSERT_TRUE(eventually([&] {
                        std::string ids = display->x("xdotool search --name 'webkit probe'");
                        if (ids.empty()) return false;
                        id = ids.substr(0, ids.find('\n'));
                        return display->mapState(*id) == "IsViewable";
                    }, kDesktopBound));
                    // The page has focused the list: once the probe's window has the input
                    // focus, a space opens its pop-up, and the probe says when that is mapped.
                    // The page tells where each space landed: one elsewhere (the device page
                    // was being replaced) or a new device page asks for the next one.
                    display->x("xdotool windowactivate --sync " + *id);
                    ASSERT_TRUE(eventually([&] {
                        const std::string focus = display->x("xdotool getwindowfocus");
                        return focus.substr(0, focus.find('\n')) == *id;
                    }, kDesktopBound)) << "the probe's window did not get the focus";
                    auto lines = [&](const std::string& what) {
                        const std::string o = readAll(out);
                        std::size_t n = 0;
                        for (auto at = o.find("\n" + what); at != std::string::npos; at = o.find("\n" + what, at + 1)) ++n;
                        return n;
                    };
                    std::size_t sent = 0;
                    EXPECT_TRUE(eventually([&] {
                        if (lines("pop-up shown") > 0) return true;
                        if (sent <= lines("key elsewhere") + lines("page replaced")) {
                            display->x("xdotool key space");
                            ++sent;
                        }
                        return false;
                    }, kDesktopBound)) << "the drop-down list did not open (" << result["list"] << "): " << readAll(out);
                    EXPECT_TRUE(display->screenshot(fs::path(TELVIK_BINARY_DIR) / "screenshots" /
                                                    ("layout-" + page + "-" + size.tag + "-webkit.png")));
                    display->x("xdotool key Escape");
                }
            }
            ::kill(probe, SIGTERM);
            waitExit(probe, kDesktopBound);
        }
    }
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

namespace {

// On screens smaller than the window (common laptops), the window takes the largest size of
// its aspect that fits the work area and stays wholly on the screen; its page is zoomed to
// match, so it lays out as at 1200 x 900. A HiDPI screen (scale 2) shows the designed size
// in its own pixels: twice as many device pixels, nothing shrunk.
TEST(DesktopWindowFit, TheWindowFitsSmallScreens) {
    struct Case {
        int width, height;  // device pixels
        int scale;
    };
    for (const Case c : {Case{1366, 768, 1}, Case{1280, 720, 1}, Case{3840, 2160, 2}}) {
        const std::string screen = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(screen + " at scale " + std::to_string(c.scale));
        XDisplay small(screen + "x24");
        ASSERT_TRUE(small.ok());
        const fs::path appdata = fs::temp_directory_path() / ("telvik-fit-" + std::to_string(::getpid()));
        fs::remove_all(appdata);
        fs::create_directories(appdata / "TELVIK");
        auto env = small.env();
        env.push_back("APPDATA=" + appdata.string());
        env.push_back("GDK_SCALE=" + std::to_string(c.scale));
        pid_t p = spawnWith({TELVIK_EXE, "-demo"}, env);
        ASSERT_GT(p, 0);
        std::optional<std::string> id;
        ASSERT_TRUE(eventually([&] { return (id = small.window("main")).has_value() && small.mapState(*id) == "IsViewable"; },
                               kDesktopBound));
        const auto fit = telvik::shell::desktop::fitToWorkArea(1200, 900, c.width / c.scale, c.height / c.scale);
        EXPECT_EQ(fit.zoom < 1.0, c.scale == 1);
        const auto want = std::make_pair(fit.width * c.scale, fit.height * c.scale);
        EXPECT_TRUE(eventually([&] { return small.size(*id) == want; }, kDesktopBound))
            << small.size(*id).first << "x" << small.size(*id).second;
        const auto [x, y] = small.position(*id);
        const auto [w, h] = small.size(*id);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + w, c.width);
        EXPECT_LE(y + h, c.height);
        EXPECT_NEAR(double(w) / h, 1200.0 / 900.0, 0.01);
        EXPECT_TRUE(small.screenshot(fs::path(TELVIK_BINARY_DIR) / "screenshots" / ("desktop-fitted-" + screen + ".png")));
        ::kill(p, SIGTERM);
        EXPECT_EQ(waitExit(p, kDesktopBound), 0);
        fs::remove_all(appdata);
    }
}

// The size rule itself, where the screens above do not reach.
TEST(DesktopWindowFit, SizeRule) {
    using telvik::shell::desktop::fitToWorkArea;
    struct Case {
        const char* what;
        int areaW, areaH;
        int width, height;
    };
    const Case cases[] = {
        {"full HD: as designed", 1920, 1040, 1200, 900},
        {"exactly the window plus its margin", 1240, 940, 1200, 900},
        {"one pixel short in height", 1920, 939, 1199, 899},
        {"short in width only", 1100, 1040, 1060, 795},
        {"a tiny screen: a third of the design at least", 200, 150, 400, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = fitToWorkArea(1200, 900, c.areaW, c.areaH);
        EXPECT_EQ(std::make_pair(f.width, f.height), std::make_pair(c.width, c.height));
        EXPECT_NEAR(f.zoom, double(f.width) / 1200, 0.002);
    }
}

}  // namespace
