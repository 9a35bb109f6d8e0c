#include "app/application.hpp"

#include <algorithm>

#include "app/store/leftovers.hpp"
#include "app/shell_texts.hpp"
#include "app/store/models.hpp"
#include "app/tray.hpp"
#include "app/version.hpp"
#include "driver/manager/manager.hpp"
#include "platform/audio_capture_signal.hpp"

namespace telvik::app {

namespace {

// The shell's tray as the settings see it, for relabelling the menu.
class ShellTrayHost final : public TrayMenuHost {
public:
    ShellTrayHost(shell::Tray& tray, std::function<void(TrayAction)> act) : tray_(tray), act_(std::move(act)) {}

    bool hasTrayMenu() override {
        std::lock_guard lock(mu_);
        return hasMenu_;
    }
    // The tray call and the flag change under one lock, so hasTrayMenu never reports a state
    // between the two.
    void destroyTrayMenu() override {
        std::lock_guard lock(mu_);
        tray_.DestroyMenu();
        hasMenu_ = false;
    }
    void createTrayMenu(const std::vector<TrayMenuItem>& items) override {
        std::vector<shell::TrayItem> out;
        // Each item holds its own copies of the callback and the action, so a click needs nothing
        // from this host, even after it is dropped.
        for (const auto& i : items) out.push_back({i.label, [act = act_, a = i.action] { act(a); }});
        std::lock_guard lock(mu_);
        tray_.SetMenu(std::move(out));
        hasMenu_ = true;
    }

private:
    shell::Tray& tray_;
    std::function<void(TrayAction)> act_;
    std::mutex mu_;
    bool hasMenu_ = true;  // the shell creates the tray with its menu
};

}  // namespace

Application::Application(std::filesystem::path dataFolder, runtime::TaskRunner& runner, shell::Logger log,
                         Options options, DeviceSetup devices)
    : dataFolder_(std::move(dataFolder)), runner_(runner), log_(std::move(log)), options_(std::move(options)) {
    driver::manager::ManagerOptions mo = devices.manager;
    // One task runner for the program: the manager's tasks run on its workers.
    mo.tasks = &runner_;
    // Emulated devices restart at once: an upgrade that does not find one gives up sooner.
    if (options_.demo) {
        mo.bootLoaderWait = std::chrono::seconds(5);
        mo.comeBackWait = std::chrono::seconds(5);
    }
    dm_ = std::make_unique<driver::manager::Manager>(
        devices.backend, &events_, driver::manager::NewDrivers(devices.backend, dataFolder_ / "pairing"), mo);
    platform::CaptureFactory capture = std::move(devices.capture);
    if (!capture) {
        // Demo mode shows the music lighting without audio hardware: a generated signal stands
        // in when no sound server answers. Otherwise a failed capture leaves the session dark.
        if (options_.demo) capture = [] { return platform::newLoopbackOrTestSignal(); };
        else capture = [] { return platform::newLoopbackCapture(); };
    }
    musicFrames_ = std::make_unique<music::MusicFrameSender>(shellHandles_, *dm_);
    music_ = music::NewMusicLEManager(*musicFrames_, *dm_, dataFolder_, std::move(capture), &runner_);
    state_ = std::make_unique<AppState>(dataFolder_, runner_, log_, shellHandles_, *dm_, *music_);
    notifier_ = std::make_unique<DeviceEventPusher>(*state_, events_);
    dispatcher_ = std::make_unique<Dispatcher>(*state_, *notifier_, [this] { relabelTray(); });
    if (auto err = music_->Start(); !err.empty()) log_("starting the music lighting failed: " + err);
}

Application::~Application() {
    stop();
    // Their tasks end here, while everything they report to is still there.
    music_.reset();
    dm_.reset();
}

void Application::stopMusic() {
    // Null until setManager ran, so the destructor also works for an application that never got
    // its managers.
    if (music_) music_->Stop();
}

void Application::stop() {
    {
        std::lock_guard lock(startMu_);
        stopping_ = true;
    }
    stopMusic();
    if (auto e = dm_->Stop(); !e.empty() && e != driver::manager::kErrAlreadyStopped)
        log_("stopping devices: " + e);
}

void Application::relabelTray() {
    // The copy keeps the host alive if quitFromTray resets trayHost_ meanwhile, and trayMu_ is not
    // held during the calls into the tray.
    std::shared_ptr<TrayMenuHost> host;
    {
        std::lock_guard lock(trayMu_);
        host = trayHost_;
    }
    if (host) updateTrayMenu(*host, state_->texts());
}

// Drops the host first, so later relabels find none and do not build a new menu on a tray being
// destroyed. Before the ready hook the handles are null and nothing happens.
void Application::quitFromTray() {
    ShellHandles h = state_->handles();
    {
        std::lock_guard lock(trayMu_);
        trayHost_.reset();
    }
    if (h.tray) {
        h.tray->DestroyMenu();
        h.tray->Destroy();
    }
    if (h.app) h.app->Quit();
}

void Application::trayAction(TrayAction a) {
    if (a == TrayAction::Exit) {
        quitFromTray();
        return;
    }
    ShellHandles h = state_->handles();
    if (auto* w = h.window(kMainWindow)) w->Show();
}

shell::Config Application::shellConfig(std::function<std::string()> restoreAssets) {
    shell::Config c;
    c.appName = AppName;
    c.dataFolder = dataFolder_;
    c.icon = "resources/icon.ico";
    auto mainHandler = [this](shell::Window& w, const shell::Message& m) { return dispatcher_->handleMessages(w, m); };
    auto dpiHandler = [this](shell::Window& w, const shell::Message& m) { return dispatcher_->handleDPIMessages(w, m); };
    shell::WindowOptions dpi;
    dpi.name = std::string(kDPIWindow);
    dpi.page = "dpi.html";
    dpi.handler = dpiHandler;
    dpi.answersAtOnce = [](const std::string& name) { return Dispatcher::dpiAnswersAtOnce(name); };
    dpi.width = 300;
    dpi.height = 200;
    dpi.alwaysOnTop = true;
    shell::WindowOptions main;
    main.name = std::string(kMainWindow);
    main.page = "app.html";
    main.handler = mainHandler;
    main.answersAtOnce = [](const std::string& name) { return Dispatcher::answersAtOnce(name); };
    main.takesTurns = [](const std::string& name) { return Dispatcher::takesTurns(name); };
    main.width = 1200;
    main.height = 900;
    main.center = true;
    main.remoteModule = true;
    c.windows = {dpi, main};
    c.trayIcon = "resources/icon.ico";
    c.trayTooltip = AppName;
    // The handlers and callbacks here capture this, so the application has to outlive the shell
    // that runs them.
    auto act = [this](TrayAction a) { trayAction(a); };
    for (const auto& item : defaultTrayMenu()) c.trayMenu.push_back({item.label, [act, a = item.action] { act(a); }});
    c.ready = [this](shell::Shell& s, const std::vector<shell::Window*>& ws, shell::Tray& t) { return ready(s, ws, t); };
    c.log = log_;
    c.debug = true;
    // Before anything is served: saves cut off by a kill left hidden temporary files, none of
    // them user data, and a page asking for its files at once must not see them.
    c.restoreAssets = [this, restore = std::move(restoreAssets)]() -> std::string {
        if (std::size_t n = store::removeLeftoverTemporaries(dataFolder_); n > 0)
            log_("removed " + std::to_string(n) + " unfinished save(s) of an earlier run");
        return restore ? restore() : std::string();
    };
    c.startTask = [this](std::function<void()> fn) { runner_.run(std::move(fn)); };
    c.translate = [this](std::string_view text) { return shellText(state_->settings.language(), text); };
    return c;
}

std::string Application::ready(shell::Shell& shell, const std::vector<shell::Window*>& windows, shell::Tray& tray) {
    // A second call finds the handles set and returns at once, so the hook's work is done a single
    // time.
    if (!state_->setHandles({&shell, windows, &tray})) return {};
    auto act = [this](TrayAction a) { trayAction(a); };
    {
        std::lock_guard lock(trayMu_);
        // Made before the settings are loaded, since a changed language relabels the menu through
        // this host.
        trayHost_ = std::make_shared<ShellTrayHost>(tray, act);
    }
    const ShellHandles handles = state_->handles();
    shell::Window* mainWindow = handles.window(kMainWindow);
    shell::Window* dpiWindow = handles.window(kDPIWindow);

    // With -k nothing is shown: the program ends at once.
    if (!options_.silent && !options_.kill && mainWindow) mainWindow->Show();
    // Leaves before the settings and the devices are touched.
    if (options_.kill) {
        quitFromTray();
        return {};
    }

    // Without a settings file (or with one that cannot be read) the defaults hold; they are
    // not written.
    bool relabel = false;
    state_->settings.load(&relabel);
    if (relabel) relabelTray();

    auto list = store::getModelList(dataFolder_);
    if (!list) {
        log_("reading the model list failed: no devices will be looked for");
        return {};
    }
    driver::manager::ModelList models;
    for (auto& m : store::toDriverModels(*list)) models.push_back(std::make_shared<const driver::Model>(std::move(m)));
    state_->dm().SetModelList(std::move(models));
    {
        // The lock covers both the check and the start, so stop() cannot slip in between and miss
        // a manager that starts afterwards.
        std::lock_guard lock(startMu_);
        if (stopping_) return {};
        if (auto err = state_->dm().Start(); !err.empty()) log_("starting the device manager failed: " + err);
    }

    if (mainWindow && dpiWindow) {
        mainWindow->Send({"AppReady", driver::codec::toJSON(Version())});
        shell::WorkArea area = shell.PrimaryWorkArea();
        // Puts the 300 by 200 window near the lower right corner. With a work area of 1920 by 1040
        // at 0,0 it goes to 1600,780, which leaves 20 to the right and 60 below.
        dpiWindow->Move(area.x + area.width - 320, area.y + area.height - 260);
    }

    shell.OnTrayClicked([this] {
        ShellHandles h = state_->handles();
        if (auto* w = h.window(kMainWindow)) w->Show();
    });
    // Closing either window ends the whole program, not just that window.
    shell.OnWindowClosed([&shell](shell::Window&) { shell.Quit(); });
    shell.OnSecondInstance([this](const std::vector<std::string>& args) {
        // Only a start with -k changes anything.
        if (std::find(args.begin(), args.end(), "QuitApp") != args.end()) quitFromTray();
    });
    return {};
}

}  // namespace telvik::app
