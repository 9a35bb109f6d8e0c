// The desktop shell: the pages in native windows (GTK 3 and WebKitGTK), the tray icon as a
// StatusNotifier item, notifications through the desktop's notification service and native
// open and save dialogs. The pages get the same `shellBridge` object as in the browser
// shell, over WebKit's script message handler; they are served from the page folder only,
// through the shell's own URI scheme.
//
// All GTK work happens on the thread that calls Run (the GTK main loop); every operation of
// the shell, its windows and its tray may be called from any thread and is handed over.
#pragma once

#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace telvik::shell::desktop {

class DesktopShell final : public Shell {
public:
    // Whether a graphical display can be opened; when not, why (for the one line that says
    // the program uses the browser shell instead). Call on the thread that will call Run.
    static bool displayAvailable(std::string& why);

    DesktopShell();
    ~DesktopShell() override;

    std::string Run(const Config& config) override;
    std::filesystem::path DataFolder() const override;
    WorkArea PrimaryWorkArea() override;
    void Notify(const std::string& title, const std::string& body, const std::string& icon) override;
    void Quit() override;
    void OnTrayClicked(std::function<void()> fn) override;
    void OnWindowClosed(std::function<void(Window&)> fn) override;
    void OnSecondInstance(std::function<void(const std::vector<std::string>&)> fn) override;
    void SecondInstanceStarted(std::vector<std::string> args) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace telvik::shell::desktop
