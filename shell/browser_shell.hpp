// The browser shell: the pages are served over HTTP on 127.0.0.1 and talk to the back end
// over a WebSocket, so the user's own browser shows them.
//
// Access: the shell listens on loopback only, on a random port, and every HTTP request and
// WebSocket upgrade must carry the per-run token, either as the query parameter "token"
// (a page request with it gets the token as an HttpOnly, SameSite=Strict cookie and is sent
// on without it) or as that cookie. A request that carries an Origin header must come from
// the shell's own origin; a WebSocket upgrade must carry it. Files are served only from
// resources/app in the data folder. The token is never logged: the address with the token
// goes to a file in the data folder that only the user can read, and the browser is opened
// through a small page in the data folder (also readable only by the user), so the token
// never appears on a command line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/file_dialog_request.hpp"
#include "shell/shell.hpp"

namespace telvik::shell {

class BrowserShell final : public Shell {
public:
    struct Options {
        std::uint16_t port = 0;         // 0: a random free port
        bool openBrowser = true;        // showing the main window opens the user's browser
        // The system's own open and save dialogs for the pages (a window marked
        // remoteModule); absent: the page's bridge asks for a path in the page.
        ShowFileDialog fileDialog;
    };

    // Files the shell writes into the data folder while it runs.
    static constexpr const char* kUrlFile = "browser.url";          // the address with the token
    static constexpr const char* kLauncherFile = "browser-open.html";  // opens that address

    BrowserShell();
    explicit BrowserShell(Options options);
    ~BrowserShell() override;

    std::string Run(const Config& config) override;
    std::filesystem::path DataFolder() const override;
    WorkArea PrimaryWorkArea() override;
    void Notify(const std::string& title, const std::string& body, const std::string& icon) override;
    void Quit() override;
    void OnTrayClicked(std::function<void()> fn) override;
    void OnWindowClosed(std::function<void(Window&)> fn) override;
    void OnSecondInstance(std::function<void(const std::vector<std::string>&)> fn) override;
    void SecondInstanceStarted(std::vector<std::string> args) override;

    // The port once listening (0 before).
    std::uint16_t Port() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace telvik::shell
