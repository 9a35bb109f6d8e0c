// The end of the session, as Windows announces it to top-level windows, reaches the
// termination handler once the session really ends; the watch's window goes with stop().
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>

#include "platform/termination.hpp"

namespace telvik::platform {
namespace {

// The watch's hidden top-level window, of this process (other programs under the same
// system may run a watch of their own).
HWND watchWindow() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (process != ::GetCurrentProcessId() || std::wcscmp(name, L"TelvikTerminationWatch") != 0) return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(TerminationWindows, TheEndOfTheSessionReachesTheHandlerAndStopRemovesTheWindow) {
    std::atomic<int> calls{0};
    TerminationSignals signals;
    signals.watch([&] { ++calls; });
    HWND window = watchWindow();
    ASSERT_NE(window, nullptr);

    // The program agrees to end, and quits only when the session does (not when another
    // program has cancelled it). A sent message has been handled when SendMessage returns.
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    ::SendMessageW(window, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(calls, 0);
    ::SendMessageW(window, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(calls, 1);

    signals.stop();
    EXPECT_EQ(watchWindow(), nullptr);
}

}  // namespace
}  // namespace telvik::platform
