// The window shell as the back end sees it: it shows the pages, owns the two windows, the
// tray icon and its menu, carries named messages between the pages and the back end, and
// reports tray clicks, closed windows and second starts. The browser shell (HTTP and
// WebSocket on loopback) and the desktop shell implement it; the pages get the same
// `shellBridge` object from either, so they never know which one runs them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/message.hpp"

namespace telvik::shell {

// One of the shell's windows. Every operation may be called from any thread; none waits
// for the page.
class Window {
public:
    virtual ~Window() = default;
    // "dpi" or "main": the name the window's page knows itself by.
    virtual const std::string& Name() const = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Minimize() = 0;
    // Moves the window's top-left corner to a screen position.
    virtual void Move(int x, int y) = 0;
    virtual void OpenDevTools() = 0;
    virtual void CloseDevTools() = 0;
    // Sends a named message (an event) to the window's page.
    virtual void Send(const Message& message) = 0;
};

// Handles one message of a window's page; the result becomes the reply (see replyFor).
using MessageHandler = std::function<Result(Window& window, const Message& message)>;

// Whether the handler answers a message of this name at once, touching no device and no
// file: the shell may then run it on its own thread instead of starting a task for it.
using AnswersAtOnce = std::function<bool(const std::string& name)>;

// Whether the pipelined requests of this name may take turns on one task, in the order they
// came, instead of a task each: quick reads of the program's own state or files, where a
// burst would otherwise start a thread per request.
using TakesTurns = std::function<bool(const std::string& name)>;

struct WindowOptions {
    std::string name;  // "dpi" or "main"
    std::string page;  // relative to resources/app in the data folder, e.g. "app.html"
    MessageHandler handler;
    int width = 0;
    int height = 0;
    bool alwaysOnTop = false;
    bool center = false;
    bool frame = false;
    bool resizable = false;
    bool show = false;
    bool remoteModule = false;  // the page may open native file dialogs
    AnswersAtOnce answersAtOnce;  // empty: every message runs on a task
    TakesTurns takesTurns;        // empty: every task-run message gets a task of its own
};

struct TrayItem {
    std::string label;
    std::function<void()> onClick;
};

class Tray {
public:
    virtual ~Tray() = default;
    // Removes the tray icon (and with it the menu).
    virtual void Destroy() = 0;
    // Removes the current menu.
    virtual void DestroyMenu() = 0;
    // Replaces the menu with new items (after DestroyMenu, or to relabel it).
    virtual void SetMenu(std::vector<TrayItem> items) = 0;
    // The text the tray shows when the pointer rests on its icon (or its nearest equivalent).
    virtual void SetTooltip(const std::string& text) = 0;
};

struct WorkArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Shell;

// Called once on the shell's event task after the windows, the tray and its menu exist.
// The windows are in creation order. An error text is logged; the shell keeps running.
using ReadyHook = std::function<std::string(Shell& shell, const std::vector<Window*>& windows, Tray& tray)>;

// Starts fn on a task of its own (the application's task runner). Message handlers, tray
// actions and listeners run this way so a long handler never holds up the shell.
using TaskStarter = std::function<void(std::function<void()> fn)>;

struct Config {
    std::string appName;
    std::filesystem::path dataFolder;
    std::string icon = "resources/icon.ico";  // relative to the data folder
    std::vector<WindowOptions> windows;
    std::string trayIcon = "resources/icon.ico";
    std::string trayTooltip;
    std::vector<TrayItem> trayMenu;
    ReadyHook ready;
    Logger log;
    bool debug = false;
    // Writes the embedded pages into the data folder when they differ; an error text stops
    // the start. Absent: the pages on disk are used as they are.
    std::function<std::string()> restoreAssets;
    TaskStarter startTask;
    // The shell's own words (the dialogs' default titles "Open" and "Save") in the current UI
    // language; called on the shell's thread. Absent: they stay as they are.
    std::function<std::string(std::string_view text)> translate;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Creates the windows and the tray, calls the ready hook and serves until Quit. Returns
    // an error text when the shell could not start, else empty once it has ended.
    virtual std::string Run(const Config& config) = 0;

    virtual std::filesystem::path DataFolder() const = 0;
    // Position and size of the primary display's work area.
    virtual WorkArea PrimaryWorkArea() = 0;
    // icon: a path relative to the data folder or absolute.
    virtual void Notify(const std::string& title, const std::string& body, const std::string& icon) = 0;
    // Ends Run. Safe from any thread, more than once, and before Run has started.
    virtual void Quit() = 0;

    // Listeners; each runs on a task of its own.
    virtual void OnTrayClicked(std::function<void()> fn) = 0;
    virtual void OnWindowClosed(std::function<void(Window&)> fn) = 0;
    virtual void OnSecondInstance(std::function<void(const std::vector<std::string>& args)> fn) = 0;

    // A second start handed over its arguments (from the single-instance watcher).
    virtual void SecondInstanceStarted(std::vector<std::string> args) = 0;
};

}  // namespace telvik::shell
