// The shell on Windows: the pages in the user's default browser through the browser shell
// (the same token, cookie, Host and Origin rules over Winsock), with the system's own tray
// icon, menu and balloons, the system's own open and save dialogs for the pages, and the DPI
// indicator as a small native window. No web view is available to this build (MinGW), so the
// indicator is drawn natively.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "shell/browser_shell.hpp"
#include "shell/win/dpi_indicator_win.hpp"
#include "shell/win/file_dialog_win.hpp"
#include "shell/win/tray_win.hpp"

namespace telvik::shell::win {

class NativeShell final : public Shell {
public:
    NativeShell();
    ~NativeShell() override;

    std::string Run(const Config& config) override;
    std::filesystem::path DataFolder() const override { return browser_.DataFolder(); }
    WorkArea PrimaryWorkArea() override;
    void Notify(const std::string& title, const std::string& body, const std::string& icon) override;
    void Quit() override { browser_.Quit(); }
    void OnTrayClicked(std::function<void()> fn) override;
    void OnWindowClosed(std::function<void(Window&)> fn) override { browser_.OnWindowClosed(std::move(fn)); }
    void OnSecondInstance(std::function<void(const std::vector<std::string>&)> fn) override {
        browser_.OnSecondInstance(std::move(fn));
    }
    void SecondInstanceStarted(std::vector<std::string> args) override {
        browser_.SecondInstanceStarted(std::move(args));
    }

private:
    void trayClicked();

    // Before the browser shell, which asks it for dialogs while it runs.
    FileDialogs dialogs_;
    BrowserShell browser_;
    Config config_;
    std::mutex mu_;
    std::vector<std::function<void()>> trayListeners_;
    std::unique_ptr<DpiIndicatorWindow> dpi_;
    std::unique_ptr<NativeTray> tray_;
};

}  // namespace telvik::shell::win
