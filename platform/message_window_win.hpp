// A top-level window on a thread of its own, made hidden: for the system's broadcast notices
// that reach only windows (device changes, power events, the end of the session), and for
// small windows of the program's own that a handler draws (the DPI indicator).
#pragma once

#include <windows.h>

#include <functional>
#include <thread>

namespace telvik::platform {

// How the window is made; the defaults make the hidden notice window. Windows of one class
// name share one look (the first to register it sets the cursor).
struct WindowLook {
    const wchar_t* className = L"TelvikMessageWindow";
    const wchar_t* title = L"";
    DWORD exStyle = WS_EX_TOOLWINDOW;
    int width = 0, height = 0;
    HCURSOR cursor = nullptr;
};

class MessageWindow {
public:
    // Called on the window's thread for each message; returns true when it handled it (its
    // result is then `result`).
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;

    // `setup` runs on the window's thread once the window exists (registrations that need it),
    // `teardown` there once its messages have ended, before it goes.
    MessageWindow(Handler handler, std::function<void(HWND)> setup = {}, std::function<void(HWND)> teardown = {},
                  WindowLook look = {});
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    bool created() const { return window_ != nullptr; }
    HWND handle() const { return window_; }

private:
    static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);

    Handler handler_;
    std::function<void(HWND)> setup_, teardown_;
    HWND window_ = nullptr;
    std::thread thread_;
};

}  // namespace telvik::platform
