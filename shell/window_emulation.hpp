// The windows and the tray of a shell whose pages live in somebody else's window (a browser
// tab): each window is the set of pages open on it, and what a native window would do
// (show, hide, minimise, move, developer tools, the tray menu) is a frame the page's bridge
// acts on. Nothing here knows how frames travel; the carrier is a PageHost.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/page_frame.hpp"
#include "shell/shell.hpp"

namespace telvik::shell {

// What the emulation needs from the carrier of frames. Every call but post runs on the
// carrier's thread (the one that runs what post is given).
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual void post(std::function<void()> fn) = 0;
    virtual void broadcast(const std::string& window, Frame frame) = 0;
    virtual bool hasPages(const std::string& window) = 0;
    // The main window was shown while no page of it is open: open one.
    virtual void openMainPage() = 0;
};

class WindowEmulation;

class EmulatedWindow final : public Window {
public:
    EmulatedWindow(WindowEmulation& owner, WindowOptions options) : owner_(owner), options_(std::move(options)) {}
    const std::string& Name() const override { return options_.name; }
    const WindowOptions& options() const { return options_; }
    void Show() override;
    void Hide() override;
    void Minimize() override;
    void Move(int x, int y) override;
    void OpenDevTools() override;
    void CloseDevTools() override;
    void Send(const Message& message) override;

private:
    friend class WindowEmulation;
    Frame moveFrame() const;

    WindowEmulation& owner_;
    WindowOptions options_;
    // Carrier thread only.
    bool shown_ = false;
    std::optional<std::pair<int, int>> position_;
    WorkArea positionArea_;  // the work area the position was chosen in
};

class EmulatedTray final : public Tray {
public:
    explicit EmulatedTray(WindowEmulation& owner) : owner_(owner) {}
    void Destroy() override;
    void DestroyMenu() override;
    void SetMenu(std::vector<TrayItem> items) override;
    void SetTooltip(const std::string& text) override;

private:
    WindowEmulation& owner_;
};

class WindowEmulation {
public:
    WindowEmulation(PageHost& host, const std::vector<WindowOptions>& windows, std::vector<TrayItem> trayMenu,
                    TaskStarter startTask);

    std::vector<Window*> windows();
    Tray& tray() { return tray_; }
    EmulatedWindow* window(const std::string& name);

    // Carrier thread: a page of `window` connected; what it must be told first.
    std::vector<Frame> pageAttached(const std::string& window);
    // Carrier thread: a shell operation a page of `window` sent.
    void pageOperation(const std::string& window, const PageFrame& frame);

    WorkArea workArea();
    void onTrayClicked(std::function<void()> fn);

private:
    friend class EmulatedWindow;
    friend class EmulatedTray;
    Frame trayState() const;

    PageHost& host_;
    TaskStarter startTask_;
    std::vector<std::unique_ptr<EmulatedWindow>> windows_;
    EmulatedTray tray_{*this};
    // Carrier thread only.
    std::vector<TrayItem> trayItems_;
    bool trayMenuShown_ = true;
    bool trayDestroyed_ = false;
    std::string trayTooltip_;

    std::mutex mu_;  // guards the fields below
    WorkArea workArea_{0, 0, 1920, 1040};
    std::vector<std::function<void()>> trayListeners_;
};

}  // namespace telvik::shell
