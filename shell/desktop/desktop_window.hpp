// One native window of the desktop shell: a frameless GTK window holding a WebKit view of
// its page. Every Window operation may come from any thread and is carried out on the GTK
// main loop. Frames for the page wait until its bridge has said hello, so nothing sent while
// the page loads is lost.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.hpp"
#include "shell/desktop/reload_budget.hpp"
#include "shell/desktop/window_fit.hpp"

namespace telvik::shell::desktop {

class DesktopWindow;

// What a window needs of the shell that owns it (all called on the GTK main loop).
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // A frame the page's bridge posted (a message or a shell operation), not yet parsed.
    virtual void pageFrame(DesktopWindow& window, std::string text) = 0;
    virtual void closeRequested(DesktopWindow& window) = 0;
    // The "Debug" check item (Ctrl+D) of the debug menu, or null outside debug mode.
    virtual GAction* debugAction() = 0;
    // The window's inspector was closed (by its own close button, a message or the switch).
    virtual void inspectorClosed(DesktopWindow& window) = 0;
};

class DesktopWindow final : public Window {
public:
    DesktopWindow(WindowHost& host, WindowOptions options, Logger log);
    ~DesktopWindow() override;

    // GTK main loop only. The page loads at once when loadNow, else on first need. With a
    // related view both pages share one web process.
    void create(WebKitWebContext* context, WebKitWebView* related, const std::string& iconFile, bool developerExtras,
                bool loadNow);
    WebKitWebView* view() const { return view_; }
    void destroy();
    GtkWindow* gtkWindow() const { return window_; }
    const WindowOptions& options() const { return options_; }
    // The page's bridge is running: pending frames go out.
    void pageHello();
    // Evaluates a frame in the page (queued until the page's bridge is running).
    void deliver(std::string frameJson);
    // Inspector open and the window 700 pixels wider, or both undone.
    void setDebug(bool on);
    bool inspectorOpen() const { return inspectorOpen_; }
    // The page asked to move the window while a mouse button is held on its drag area: the
    // window system moves it from here on (X11 and Wayland alike).
    void startMove();
    // Size and page zoom for the work area of the monitor the window is on.
    void fitToMonitor();
    const FittedSize& fitted() const { return fit_; }

    const std::string& Name() const override { return options_.name; }
    void Show() override;
    void Hide() override;
    void Minimize() override;
    void Move(int x, int y) override;
    void OpenDevTools() override;
    void CloseDevTools() override;
    void Send(const Message& message) override;

private:
    void ensurePage();
    void applySize(int extraWidth);
    int debugExtraWidth() const;
    void attachInspector(WebKitWebInspector* inspector);
    void detachInspector(WebKitWebInspector* inspector);

    WindowHost& host_;
    WindowOptions options_;
    Logger log_;
    // GTK main loop only.
    GtkWindow* window_ = nullptr;
    GtkBox* box_ = nullptr;  // the page, and the inspector on its right in debug mode
    WebKitWebView* view_ = nullptr;
    bool pageLoaded_ = false;
    bool pageRunning_ = false;
    std::deque<std::string> pending_;
    std::optional<std::pair<int, int>> position_;
    ReloadBudget reloads_;
    FittedSize fit_{0, 0, 1.0};
    GdkMonitor* monitor_ = nullptr;  // the monitor fit_ was computed for
    bool inspectorOpen_ = false;
    bool widened_ = false;
    // The mouse button held on the page, for a move the page asks for.
    struct Press {
        guint button;
        double xRoot, yRoot;
        guint32 time;
    };
    std::optional<Press> press_;
};

}  // namespace telvik::shell::desktop
