// The DPI indicator on Windows, drawn natively (MinGW has no web view here): a 300 × 200
// window without a frame, always on top, that never takes the focus or a taskbar button. A
// "DPIWindow" event shows the resolution it carries and hides the window again after the
// show period (ten seconds), restarted by each value; a click on its close mark hides it at
// once. It looks like the indicator page: a #0A0A0A window, a 60-pixel header with the
// program's name and the close mark, and the value centred in #BCBCBC at 37 pixels.
#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "platform/message_window_win.hpp"
#include "shell/shell.hpp"

namespace telvik::shell::win {

class DpiIndicatorWindow final : public Window {
public:
    DpiIndicatorWindow(std::string name, int width, int height,
                       std::chrono::milliseconds showFor = std::chrono::seconds(10));
    ~DpiIndicatorWindow() override;

    const std::string& Name() const override { return name_; }
    void Show() override;
    void Hide() override;
    void Minimize() override { Hide(); }
    void Move(int x, int y) override;
    void OpenDevTools() override {}
    void CloseDevTools() override {}
    // "DPIWindow" with a whole number of counts per inch; anything else is ignored.
    void Send(const Message& message) override;

    HWND Handle() const { return window_->handle(); }
    // The resolution shown ("" before the first).
    std::wstring Text();

private:
    bool handle(HWND, UINT, WPARAM, LPARAM, LRESULT& result);
    void paint(HWND);

    const std::string name_;
    const int width_, height_;
    const std::chrono::milliseconds showFor_;
    std::mutex mu_;
    std::wstring text_;
    HFONT valueFont_ = nullptr;
    HFONT headerFont_ = nullptr;
    std::unique_ptr<platform::MessageWindow> window_;  // last: its thread ends first
};

}  // namespace telvik::shell::win
