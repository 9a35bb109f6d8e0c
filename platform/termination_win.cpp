// An orderly quit on Windows: the console's Ctrl+C, Ctrl+Break and close, the console's
// log-off and shut-down notices, and the end of the session announced to windows
// (WM_QUERYENDSESSION/WM_ENDSESSION, which a program without a console receives only through
// a top-level window). All of them reach the thread of one hidden window, which calls the
// handler.
#include <windows.h>

#include <memory>
#include <mutex>

#include "platform/message_window_win.hpp"
#include "platform/termination.hpp"

namespace telvik::platform {

namespace {

constexpr UINT kQuitRequest = WM_APP + 1;
constexpr const wchar_t* kWindowClass = L"TelvikTerminationWatch";

// The one watch of the process (the console handler is process-wide too).
std::mutex gMutex;
HWND gWindow = nullptr;
std::unique_ptr<MessageWindow> gWatch;
const TerminationSignals* gWatcher = nullptr;  // whose watch it is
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

bool onMessage(const std::function<void()>& fn, UINT msg, WPARAM wParam, LRESULT& result) {
    switch (msg) {
        case kQuitRequest:
            if (fn) fn();
            if (gHandled) ::SetEvent(gHandled);
            return true;
        case WM_QUERYENDSESSION:
            result = TRUE;  // the program agrees to end and quits when the session does
            return true;
        case WM_ENDSESSION:
            if (wParam && fn) fn();
            return true;
        default:
            return false;
    }
}

void publish(HWND window) {
    std::lock_guard lock(gMutex);
    gWindow = window;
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
    if (gWatch) return;
    gWatcher = this;
    WindowLook look;
    look.className = kWindowClass;
    // Top-level (not message-only), never shown: end-of-session messages go to top-level
    // windows only.
    gWatch = std::make_unique<MessageWindow>(
        [fn = std::move(fn)](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
            return onMessage(fn, msg, wParam, result);
        },
        [](HWND window) { publish(window); }, [](HWND) { publish(nullptr); }, look);
}

void TerminationSignals::stop() {
    if (gWatcher != this) return;
    gWatch.reset();
    gWatcher = nullptr;
}

TerminationSignals::~TerminationSignals() {
    stop();
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

}  // namespace telvik::platform
