// An orderly quit on Windows: the console's Ctrl+C, Ctrl+Break and close, the console's
// log-off and shut-down notices, and the end of the session announced to windows
// (WM_QUERYENDSESSION/WM_ENDSESSION, which a program without a console receives only through
// a top-level window). All of them reach one watcher thread, which owns a hidden window and
// calls the handler.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/termination.hpp"

namespace telvik::platform {

namespace {

constexpr UINT kQuitRequest = WM_APP + 1;
constexpr UINT kStopWatch = WM_APP + 2;
constexpr const wchar_t* kWindowClass = L"TelvikTerminationWatch";

// The one watch of the process (the console handler is process-wide too).
std::mutex gMutex;
HWND gWindow = nullptr;
// Set once the handler has run for a close, log-off or shut-down, which end the process as
// soon as the console handler returns: it waits for this (the system allows a few seconds).
HANDLE gHandled = nullptr;

BOOL WINAPI onConsoleControl(DWORD type) {
    HWND window;
    HANDLE handled;
    {
        std::lock_guard lock(gMutex);
        window = gWindow;
        handled = gHandled;
    }
    if (!window) return FALSE;
    ::PostMessageW(window, kQuitRequest, 0, 0);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        if (handled) ::WaitForSingleObject(handled, 5000);
    }
    return TRUE;
}

LRESULT CALLBACK windowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* fn = reinterpret_cast<std::function<void()>*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (msg) {
        case kQuitRequest:
            if (fn) (*fn)();
            if (gHandled) ::SetEvent(gHandled);
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;  // the program agrees to end and quits when the session does
        case WM_ENDSESSION:
            if (wParam && fn) (*fn)();
            return 0;
        case kStopWatch:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, msg, wParam, lParam);
    }
}

}  // namespace

// Windows delivers no signals to threads: nothing to block.
void blockTerminationSignals() {}

TerminationSignals::TerminationSignals() {
    std::lock_guard lock(gMutex);
    if (!gHandled) gHandled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void TerminationSignals::watch(std::function<void()> fn) {
    if (thread_.joinable()) return;
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([fn = std::move(fn), ready]() mutable {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        ::RegisterClassExW(&wc);  // fails harmlessly when a former watch registered it
        // Top-level (not message-only), never shown: end-of-session messages go to top-level
        // windows only.
        HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        wc.hInstance, nullptr);
        if (window) ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&fn));
        {
            std::lock_guard lock(gMutex);
            gWindow = window;
        }
        ::SetEvent(ready);
        if (!window) return;
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        {
            std::lock_guard lock(gMutex);
            gWindow = nullptr;
        }
        ::DestroyWindow(window);
    });
    ::WaitForSingleObject(ready, INFINITE);
    ::CloseHandle(ready);
}

void TerminationSignals::stop() {
    if (!thread_.joinable()) return;
    HWND window;
    {
        std::lock_guard lock(gMutex);
        window = gWindow;
    }
    if (window) ::PostMessageW(window, kStopWatch, 0, 0);
    thread_.join();
}

TerminationSignals::~TerminationSignals() {
    stop();
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

}  // namespace telvik::platform
