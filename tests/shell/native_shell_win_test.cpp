// The native parts of the Windows shell against the system's own windows (under Wine): the
// DPI indicator's placement, style, value and hiding, and the tray menu's items as the
// language changes them.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "shell/win/dpi_indicator_win.hpp"
#include "shell/win/tray_win.hpp"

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

}  // namespace
}  // namespace telvik::shell::win
