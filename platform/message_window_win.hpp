// A hidden top-level window on a thread of its own, for the system's broadcast notices that
// reach only windows (device changes, power events, the end of the session).
#pragma once

#include <windows.h>

#include <functional>
#include <thread>

namespace telvik::platform {

class MessageWindow {
public:
    // Called on the window's thread for each message; returns true when it handled it (its
    // result is then `result`).
    using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;

    // `setup` runs on the window's thread once the window exists (registrations that need it).
    MessageWindow(Handler handler, std::function<void(HWND)> setup = {}, std::function<void(HWND)> teardown = {});
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    bool created() const { return window_ != nullptr; }

private:
    static LRESULT CALLBACK proc(HWND, UINT, WPARAM, LPARAM);

    Handler handler_;
    std::function<void(HWND)> setup_, teardown_;
    HWND window_ = nullptr;
    std::thread thread_;
};

}  // namespace telvik::platform
