// The native parts of the Windows shell against the system's own windows (under Wine): the
// DPI indicator's placement, style, value and hiding, the tray menu's items as the language
// changes them, and the icon's clicks as the notification area hands them over: a left click
// runs the tray's listeners, a right click shows the menu, whose chosen item runs its action.
// A screenshot of the shown menu is kept in <build>/screenshots/windows_tray_menu.png.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "shell/win/dpi_indicator_win.hpp"
#include "shell/win/tray_win.hpp"
#include "shell/win/wide_text_win.hpp"
#include "tests/support/screen_capture_win.hpp"

namespace telvik::shell::win {
namespace {

// Waits for a state, trying again until it holds (or a generous limit is reached).
template <class F>
bool eventually(F f) {
    for (int i = 0; i < 2000; ++i) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return f();
}

// The shown pop-up menu of this process (the system's menu window class), if any.
HWND shownMenu() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            wchar_t cls[16] = {};
            ::GetClassNameW(w, cls, 16);
            if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(w) || std::wstring(cls) != L"#32768") return TRUE;
            *reinterpret_cast<HWND*>(p) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The labels a shown menu window holds, and the position of its lit item (-1: none).
struct MenuState {
    std::vector<std::string> labels;
    int lit = -1;
};
MenuState stateOf(HWND menuWindow) {
    MenuState state;
    HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    const int n = menu ? ::GetMenuItemCount(menu) : 0;
    for (int i = 0; i < n; ++i) {
        wchar_t text[256] = {};
        const int len = ::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        state.labels.push_back(narrow(std::wstring(text, static_cast<std::size_t>(len > 0 ? len : 0))));
        if (::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) state.lit = i;
    }
    return state;
}

void pressKey(HWND target, WPARAM key) {
    ::PostMessageW(target, WM_KEYDOWN, key, 1);
    ::PostMessageW(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

TEST(DpiIndicatorWindows, ShowsTheLastValueAtTheWorkAreasBottomRightWithoutTakingTheFocusThenHides) {
    DpiIndicatorWindow dpi("dpi", 300, 200, std::chrono::milliseconds(300));
    ASSERT_NE(dpi.Handle(), nullptr);
    EXPECT_FALSE(::IsWindowVisible(dpi.Handle()));
    const LONG_PTR ex = ::GetWindowLongPtrW(dpi.Handle(), GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);  // no taskbar button

    RECT area{};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    const int x = area.right - 320, y = area.bottom - 260;
    dpi.Move(x, y);
    // Values that are not a resolution change nothing.
    for (const char* bad : {"16a0", "", "-800", "1234567", "1e3"}) dpi.Send({"DPIWindow", std::string(bad)});
    dpi.Send({"SomethingElse", std::string("800")});
    for (const char* v : {"800", "1600", "3200"}) dpi.Send({"DPIWindow", std::string(v)});
    ASSERT_TRUE(eventually([&] { return ::IsWindowVisible(dpi.Handle()) != 0; }));
    EXPECT_EQ(dpi.Text(), L"3200");
    RECT r{};
    ASSERT_TRUE(eventually([&] {
        ::GetWindowRect(dpi.Handle(), &r);
        return r.left == x && r.top == y;
    })) << r.left << "," << r.top << " instead of " << x << "," << y;
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_NE(::GetForegroundWindow(), dpi.Handle());
    // Hidden again once the show period has passed since the last value.
    EXPECT_TRUE(eventually([&] { return ::IsWindowVisible(dpi.Handle()) == 0; }));
}

TEST(TrayWindows, TheMenuHoldsTheCurrentItemsAfterEachRelabelling) {
    const std::filesystem::path icon = std::filesystem::path(TELVIK_BINARY_DIR) / "generated/resources/icon.ico";
    ASSERT_TRUE(std::filesystem::is_regular_file(icon)) << icon;
    std::atomic<int> clicks{0};
    NativeTray tray(icon, "TELVIK", {{"Show", [] {}}, {"Exit", [] {}}}, [&] { ++clicks; }, {});
    EXPECT_EQ(tray.MenuLabels(), (std::vector<std::string>{"Show", "Exit"}));
    tray.DestroyMenu();
    EXPECT_TRUE(tray.MenuLabels().empty());
    tray.SetMenu({{"显示", [] {}}, {"退出", [] {}}});
    EXPECT_EQ(tray.MenuLabels(), (std::vector<std::string>{"显示", "退出"}));
    // The icon itself needs a notification area: Wine offers one on its display.
    if (std::getenv("DISPLAY")) EXPECT_TRUE(tray.Shown());
    tray.Balloon("TELVIK", "a notification");
    tray.Destroy();
    EXPECT_FALSE(tray.Shown());
}

// The icon's clicks as the notification area sends them to its window: a left click runs the
// tray's listeners (the program shows its main window), a right click or the context-menu
// notice shows the current menu, where the user picks an item with the keys, dismisses it, or
// clicks elsewhere.
TEST(TrayWindows, ClicksOnTheIconRunTheClickActionOrShowTheTranslatedMenuWhoseItemRunsItsAction) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the menu needs a display (scripts/test.sh windows gives one)";
    const std::filesystem::path icon = std::filesystem::path(TELVIK_BINARY_DIR) / "generated/resources/icon.ico";
    std::atomic<int> clicks{0}, shows{0}, exits{0};
    auto tray = std::make_unique<NativeTray>(icon, "TELVIK",
                                             std::vector<TrayItem>{{"Configuration", [] {}}, {"Exit", [] {}}},
                                             [&] { ++clicks; }, TaskStarter{});
    // Relabelled in the user's language, as a change of language does.
    tray->SetMenu({{"设置", [&] { ++shows; }}, {"退出", [&] { ++exits; }}});
    HWND window = tray->Window();
    ASSERT_NE(window, nullptr);
    auto click = [&](UINT event) { ::PostMessageW(window, NativeTray::kCallbackMessage, 1, event); };

    click(WM_LBUTTONDOWN);
    click(WM_LBUTTONUP);
    EXPECT_TRUE(eventually([&] { return clicks == 1; }));

    struct Case {
        const char* what;
        UINT opening;              // the mouse event or notice the menu opens on
        std::vector<WPARAM> keys;  // pressed in the menu; none: a click outside it
        int shows, exits;          // the actions run so far
    } cases[] = {
        {"the first item picked", WM_RBUTTONUP, {VK_DOWN, VK_RETURN}, 1, 0},
        {"the second item picked", WM_CONTEXTMENU, {VK_DOWN, VK_DOWN, VK_RETURN}, 1, 1},
        {"dismissed with Escape", WM_RBUTTONUP, {VK_ESCAPE}, 1, 1},
        {"a click elsewhere", WM_RBUTTONUP, {}, 1, 1},
    };
    bool shot = false;  // the screenshot is taken once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.opening == WM_RBUTTONUP) click(WM_RBUTTONDOWN);
        click(c.opening);
        HWND menu = nullptr;
        ASSERT_TRUE(eventually([&] { return (menu = shownMenu()) != nullptr; })) << "no menu shown";
        EXPECT_EQ(stateOf(menu).labels, (std::vector<std::string>{"设置", "退出"}));
        if (c.keys.empty()) {
            RECT r{};
            ::GetWindowRect(menu, &r);
            // In screen coordinates, as the open menu reads the clicks it gets.
            const LPARAM outside = MAKELPARAM(r.left > 20 ? r.left - 20 : r.right + 20, r.top);
            ::PostMessageW(menu, WM_LBUTTONDOWN, MK_LBUTTON, outside);
            ::PostMessageW(menu, WM_LBUTTONUP, 0, outside);
        }
        int lit = -1;
        for (WPARAM key : c.keys) {
            pressKey(menu, key);
            if (key != VK_DOWN) continue;
            ++lit;
            ASSERT_TRUE(eventually([&] { return stateOf(menu).lit == lit; })) << "item " << lit << " not lit";
            if (shot) continue;
            // What the user sees, kept as an artefact: the first item lit and drawn.
            ::RedrawWindow(menu, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            const std::filesystem::path shots = std::filesystem::path(TELVIK_BINARY_DIR) / "screenshots";
            std::filesystem::create_directories(shots);
            EXPECT_EQ(telvik::testing::captureScreen(shots / "windows_tray_menu.png"), "");
            shot = true;
        }
        EXPECT_TRUE(eventually([&] { return shownMenu() == nullptr; })) << "the menu stayed open";
        EXPECT_TRUE(eventually([&] { return shows == c.shows && exits == c.exits; }))
            << shows << " shows, " << exits << " exits";
    }
    // Once the tray's thread has ended, nothing else ran.
    tray.reset();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace telvik::shell::win
