/*
 * Puts the program's pages in GTK windows and runs the loop that drives them. Run prepares the web
 * context, the page scheme, the windows and the tray in that order, starts the ready hook as a
 * task and stays in the GTK loop until Quit. A page's message enters through pageFrame and the
 * router, which either calls back for a shell operation or hands over a reply for the window.
 * Notify, Quit and a second start pass their GTK work to the loop's thread; the listener lists and
 * the work area are shared under one mutex, and listeners run as tasks.
 */
#include "shell/desktop/desktop_shell.hpp"

#include <atomic>
#include <future>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include "shell/bridge_script.hpp"
#include "shell/desktop/desktop_tray.hpp"
#include "shell/desktop/desktop_window.hpp"
#include "shell/desktop/file_dialog.hpp"
#include "shell/desktop/main_thread.hpp"
#include "shell/desktop/native_look.hpp"
#include "shell/desktop/page_scheme.hpp"
#include "shell/message_router.hpp"
#include "shell/page_frame.hpp"

namespace telvik::shell::desktop {

// Holds the shell's state and is the host its windows report to. The windows and the tray stay in
// place after run ends, so the pointers given to the ready hook last as long as this object.
struct DesktopShell::Impl final : WindowHost {
    DesktopShell* self = nullptr;
    // Set by the first Quit and not cleared again: a Quit that comes before Run makes Run return
    // at once.
    std::atomic<bool> quitting{false};
    std::atomic<bool> running{false};

    // Set by Run before the loop starts; read-only afterwards.
    Config config;
    Logger log;
    std::filesystem::path dataFolder;
    std::vector<std::unique_ptr<DesktopWindow>> windows;
    std::unique_ptr<DesktopTray> tray;
    std::optional<MessageRouter> router;

    // GTK main loop only.
    WebKitWebContext* context = nullptr;
    GSimpleAction* debugSwitch = nullptr;  // debug mode only
    bool notifyFailed = false;

    std::mutex mu;  // guards what follows
    // The answer until readWorkArea finds a monitor.
    WorkArea workArea{0, 0, 1920, 1040};
    std::vector<std::function<void()>> trayListeners;
    std::vector<std::function<void(Window&)>> closedListeners;
    std::vector<std::function<void(const std::vector<std::string>&)>> secondListeners;

    // Before run has copied the config there is no starter, and fn is dropped without a word.
    void startTask(std::function<void()> fn) {
        if (config.startTask) config.startTask(std::move(fn));
    }
    // "a/b.png" becomes a path under the data folder, while an absolute path stays as it is. An
    // empty name gives the data folder itself, so test for empty first where that matters.
    std::filesystem::path resolve(const std::string& file) const {
        std::filesystem::path p = file;
        return p.is_relative() ? dataFolder / p : p;
    }

    std::string run(const Config& cfg);
    void readWorkArea();
    DesktopWindow* window(const std::string& name) {
        for (auto& w : windows)
            if (w->Name() == name) return w.get();
        return nullptr;
    }

    // WindowHost
    void pageFrame(DesktopWindow& w, std::string text) override;
    void shellOperation(DesktopWindow& w, const PageFrame& frame);
    void closeRequested(DesktopWindow& w) override;
    // Null unless debug mode is on, so callers must expect null.
    GAction* debugAction() override { return debugSwitch ? G_ACTION(debugSwitch) : nullptr; }
    void inspectorClosed(DesktopWindow& w) override;
    void createDebugSwitch();
};

// The switch keeps the debug state as a boolean action. With a handler on "activate", GIO no
// longer toggles the state by itself, so the handler reads it, flips it and passes it on to the
// windows.
void DesktopShell::Impl::createDebugSwitch() {
    debugSwitch = g_simple_action_new_stateful("debug", nullptr, g_variant_new_boolean(FALSE));
    g_signal_connect(debugSwitch, "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer data) {
                         GVariant* state = g_action_get_state(G_ACTION(action));
                         const bool on = !g_variant_get_boolean(state);
                         g_variant_unref(state);
                         // The state changes before the windows hear of it: an inspector that
                         // closes because of setDebug(false) then finds the state off in
                         // inspectorClosed and starts no second round.
                         g_simple_action_set_state(action, g_variant_new_boolean(on));
                         for (auto& w : static_cast<Impl*>(data)->windows) w->setDebug(on);
                     }),
                     this);
}

void DesktopShell::Impl::inspectorClosed(DesktopWindow& closed) {
    if (!debugSwitch) return;
    GVariant* state = g_action_get_state(G_ACTION(debugSwitch));
    const bool on = g_variant_get_boolean(state);
    g_variant_unref(state);
    // Already off means the switch itself, or an earlier closed inspector, has ended the debug
    // state.
    if (!on) return;
    // One inspector closed ends the debug state: the others close, every window gets its
    // size back, and the next "Debug" opens them all again.
    g_simple_action_set_state(debugSwitch, g_variant_new_boolean(FALSE));
    for (auto& w : windows)
        if (w.get() != &closed) w->setDebug(false);
}

// Runs on the GTK thread. Each early return keeps the last known area, so a moment without
// monitors does not wipe it.
void DesktopShell::Impl::readWorkArea() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Some displays, Wayland ones among them, name no primary monitor; the first one stands in.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    // The lock covers only the copy, since PrimaryWorkArea may read it from another thread.
    std::lock_guard lock(mu);
    workArea = {r.x, r.y, r.width, r.height};
}

// Returns an empty string after a normal end, or the reason the start failed. The running flag is
// not reset, so a second call is refused even after the first has returned.
std::string DesktopShell::Impl::run(const Config& cfg) {
    if (running.exchange(true)) return "the shell is already running";
    config = cfg;
    log = config.log ? config.log : stderrLogger();
    if (quitting) return {};
    if (!config.startTask) return "no task starter";
    if (config.dataFolder.empty()) return "no data folder";
    if (!gtk_init_check(nullptr, nullptr)) return "no graphical display";
    dataFolder = config.dataFolder;
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    if (ec) return "creating the data folder failed: " + ec.message();
    // Comes before the bridge scripts are read and the page folder is registered, because both
    // take their files from the data folder.
    if (config.restoreAssets) {
        if (std::string err = config.restoreAssets(); !err.empty()) return err;
    }

    std::string bridge;
    if (std::string err = readBridgeScripts(dataFolder, kDesktopBridgeFile, bridge); !err.empty())
        log("desktop shell: the bridge script is missing (" + err + "); pages cannot reach the program");

    const std::string appName = config.appName.empty() ? "TELVIK" : config.appName;
    g_set_application_name(appName.c_str());
    notify_init(appName.c_str());

    // The web view's own files (storage, caches) go under vendor/ of the data folder.
    const std::filesystem::path vendor = dataFolder / "vendor" / "webkit";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (vendor / "data").c_str(), "base-cache-directory", (vendor / "cache").c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager.
    g_object_unref(data);
    // Pages read local files only: no cache worth keeping.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // Must exist before the first window is made, as pageFrame uses it without a check.
    router.emplace("desktop shell", config.startTask, log);
    std::string dpiPage = "/dpi.html";
    for (const auto& w : config.windows)
        if (w.name == "dpi") dpiPage = "/" + w.page;
    PageSchemeConfig sc;
    sc.root = dataFolder / "resources" / "app";
    sc.bridge = std::move(bridge);
    // Tells which window a page address belongs to, ignoring query and fragment: with the default
    // page, "/dpi.html?x=1" is cut to "/dpi.html" and gives "dpi", and any other path gives
    // "main".
    sc.windowOf = [dpiPage](const std::string& path) {
        auto q = path.find_first_of("?#");
        return (q == std::string::npos ? path : path.substr(0, q)) == dpiPage ? std::string("dpi") : std::string("main");
    };
    sc.log = log;
    registerPageScheme(context, std::move(sc));

    applyNativeLook();
    readWorkArea();
    g_signal_connect(gdk_screen_get_default(), "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer data) {
                         auto* impl = static_cast<Impl*>(data);
                         impl->readWorkArea();
                         for (auto& w : impl->windows) w->fitToMonitor();
                     }),
                     this);

    // Made before the windows, so debugAction already returns it while they are created.
    if (config.debug) createDebugSwitch();
    const std::string icon = resolve(config.icon).string();
    for (const auto& o : config.windows) {
        windows.push_back(std::make_unique<DesktopWindow>(*this, o, log));
        // A window shown at start loads its page now; the others (the DPI indicator) when first
        // needed, so an idle program runs one page process, not two.
        // Both pages in one web process: the indicator's page costs little beside the main one.
        WebKitWebView* related = windows.size() > 1 ? windows.front()->view() : nullptr;
        // The window is already in the list here, so the first one sees a size of 1 and gets no
        // related view; later ones share the first one's. The main window counts as needed at once
        // even when it starts hidden.
        windows.back()->create(context, related, icon, config.debug, o.show || o.name == "main");
        if (o.show) windows.back()->Show();
    }

    tray = std::make_unique<DesktopTray>(config.startTask, log);
    tray->create(appName, resolve(config.trayIcon).string(), config.trayTooltip.empty() ? appName : config.trayTooltip,
                 config.trayMenu);

    std::vector<Window*> list;
    for (auto& w : windows) list.push_back(w.get());
    // Run returns only after the ready hook: a quit during start must not leave it starting
    // the devices after the program has stopped them.
    auto readyDone = std::make_shared<std::promise<void>>();
    std::future<void> readyFinished = readyDone->get_future();
    startTask([this, readyDone, list] {
        if (config.ready) {
            // A failing hook is only logged: the loop goes on and the windows stay.
            std::string e = config.ready(*self, list, *tray);
            if (!e.empty()) log("ready hook failed: " + e);
        }
        readyDone->set_value();
    });
    readyDone.reset();  // a task that never runs breaks the promise and ends the wait

    // A Quit whose callback ran before the loop existed found nothing to stop, so the flag has to
    // be checked here or the loop would run on.
    if (!quitting) gtk_main();
    // wait, unlike get, does not throw on a broken promise, so a dropped task simply ends the
    // wait.
    readyFinished.wait();

    // Windows and tray go while the context and the debug action still exist, since the windows
    // were built on them.
    for (auto& w : windows) w->destroy();
    tray->destroyNow();
    g_object_unref(context);
    context = nullptr;
    if (debugSwitch) g_object_unref(debugSwitch);
    debugSwitch = nullptr;
    notify_uninit();
    // Let the windows' last events go before the process ends.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return {};
}

// The router gets two callbacks: one for operations the shell carries out itself, one for replies.
// A reply made in a task must cross to the GTK thread before it reaches the web view.
void DesktopShell::Impl::pageFrame(DesktopWindow& w, std::string text) {
    DesktopWindow* wp = &w;
    router->route(
        w, w.options(), text, [this, wp](const PageFrame& f) { shellOperation(*wp, f); },
        [wp](std::string frame, bool fromTask) {
            if (!fromTask) return wp->deliver(std::move(frame));  // already on the main loop
            onMainThread([wp, frame = std::move(frame)]() mutable { wp->deliver(std::move(frame)); });
        });
}

// The frame must have its shell field set, as it is read unchecked. An operation not listed here
// is ignored.
void DesktopShell::Impl::shellOperation(DesktopWindow& w, const PageFrame& f) {
    const std::string& op = *f.shell;
    if (op == "hello") {
        log("desktop shell: the page of window " + w.Name() + " is running");
        w.pageHello();
    } else if (op == "drag") {
        w.startMove();
    } else if (isFileDialogOperation(f)) {
        const long long id = *f.id;
        auto answer = [&w, id](std::optional<std::string> path) { w.deliver(fileDialogAnswer(id, path)); };
        auto req = pageFileDialogRequest(f, w.options(), config.translate);
        // A refused request is still answered, with no path, so that the page's call does not stay
        // open.
        if (!req) return answer(std::nullopt);
        showFileDialog(w.gtkWindow(), *req, std::move(answer));
    }
}

// Leaves the window as it is; hiding it or quitting is up to the listeners.
void DesktopShell::Impl::closeRequested(DesktopWindow& w) {
    std::vector<std::function<void(Window&)>> ls;
    {
        std::lock_guard lock(mu);
        // Copied so that no listener is started with the lock held; one that registers another
        // listener takes the same mutex.
        ls = closedListeners;
    }
    // With nobody listening, a closed window still ends the program rather than vanishing.
    if (ls.empty()) return self->Quit();
    for (auto& l : ls) startTask([l, &w] { l(w); });
}

// ---- DesktopShell ----------------------------------------------------------------------

bool DesktopShell::displayAvailable(std::string& why) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty string counts as not set.
    if ((!x || !*x) && (!wl || !*wl)) {
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        why = "the display cannot be opened";
        return false;
    }
    return true;
}

// The back pointer does not own the shell; closeRequested and the ready hook need it.
DesktopShell::DesktopShell() : impl_(std::make_shared<Impl>()) { impl_->self = this; }

DesktopShell::~DesktopShell() = default;

std::string DesktopShell::Run(const Config& config) { return impl_->run(config); }

std::filesystem::path DesktopShell::DataFolder() const { return impl_->dataFolder; }

WorkArea DesktopShell::PrimaryWorkArea() {
    std::lock_guard lock(impl_->mu);
    return impl_->workArea;
}

void DesktopShell::Notify(const std::string& title, const std::string& body, const std::string& icon) {
    Impl* impl = impl_.get();
    // An empty icon stays empty, because resolve would turn it into the data folder's path.
    std::string iconFile = icon.empty() ? std::string() : impl->resolve(icon).string();
    onMainThread([impl, title, body, iconFile] {
        NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), iconFile.empty() ? nullptr : iconFile.c_str());
        GError* err = nullptr;
        if (!notify_notification_show(n, &err)) {
            // Said once: a desktop without a notification service stays without one.
            if (!impl->notifyFailed) impl->log(std::string("desktop shell: no notification shown: ") + (err ? err->message : "?"));
            impl->notifyFailed = true;
        }
        if (err) g_error_free(err);
        g_object_unref(n);
    });
}

void DesktopShell::Quit() {
    // Only the first call posts the stop; later ones return here.
    if (impl_->quitting.exchange(true)) return;
    onMainThread([] {
        // gtk_main_quit may be called only inside a running loop.
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

void DesktopShell::OnTrayClicked(std::function<void()> fn) {
    // A StatusNotifier host gives no plain click event: its menu shows on a click, and a
    // middle click activates the menu's first item.
    std::lock_guard lock(impl_->mu);
    impl_->trayListeners.push_back(std::move(fn));
}

void DesktopShell::OnWindowClosed(std::function<void(Window&)> fn) {
    std::lock_guard lock(impl_->mu);
    impl_->closedListeners.push_back(std::move(fn));
}

void DesktopShell::OnSecondInstance(std::function<void(const std::vector<std::string>&)> fn) {
    std::lock_guard lock(impl_->mu);
    impl_->secondListeners.push_back(std::move(fn));
}

void DesktopShell::SecondInstanceStarted(std::vector<std::string> args) {
    std::vector<std::function<void(const std::vector<std::string>&)>> ls;
    {
        std::lock_guard lock(impl_->mu);
        ls = impl_->secondListeners;
    }
    // Each task takes its own copy of the arguments, which are still searched below.
    for (auto& l : ls) impl_->startTask([l, args] { l(args); });
    // Without a tray host a hidden main window has no way back but a second start.
    const bool quit = std::find(args.begin(), args.end(), "QuitApp") != args.end();
    Impl* impl = impl_.get();
    // A second start that asks to quit must not bring the window up; its listeners have the
    // arguments.
    if (!quit)
        onMainThread([impl] {
            // With a connected tray the icon leads back to the window, so nothing is shown from
            // here.
            if (impl->tray && impl->tray->connected()) return;
            if (DesktopWindow* w = impl->window("main")) w->Show();
        });
}

}  // namespace telvik::shell::desktop
