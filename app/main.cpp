// Process entry of TELVIK, and the composition root: the only place that finds the data
// folder and chooses between the real devices and demo mode.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/application.hpp"
#include "app/asset_pages.hpp"
#include "app/assets.hpp"
#include "app/options.hpp"
#include "app/panic.hpp"
#include "app/store/settings.hpp"
#include "app/terminal/terminal_gate.hpp"
#include "app/version.hpp"
#include "demo/demo_mode.hpp"
#include "driver/hid/hidapi_backend.hpp"
#include "driver/manager/manager.hpp"
#include "runtime/task_runner.hpp"
#include "platform/data_folder.hpp"
#include "platform/free_memory.hpp"
#include "platform/single_instance.hpp"
#include "platform/termination.hpp"
#include "shell/browser_shell.hpp"
#include "shell/terminal_channel.hpp"
#ifdef TELVIK_DESKTOP_SHELL
#include "shell/desktop_environment.hpp"
#include "shell/desktop_loader.hpp"
#endif

using namespace telvik;

namespace {

// -l: write the settings file with this language and the other defaults, then exit.
int writeLanguage(const std::string& language) {
    auto folder = platform::dataFolder();
    if (!folder) return 0;
    app::store::AppConfig config = app::store::loadDefaultAppConfig();
    config.Language = language;
    std::string err = app::store::writeAppConfigFile(*folder, config);
    if (!err.empty()) std::fprintf(stderr, "writing settings failed: %s\n", err.c_str());
    return 0;
}

// -u: delete the data folder with everything in it.
int uninstall() {
    auto folder = platform::dataFolder();
    if (!folder) return 0;
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
    if (ec) std::fprintf(stderr, "removing the data folder failed: %s\n", ec.message().c_str());
    return 0;
}

// The window shell: the desktop shell where a display is present, else (said in one line)
// the browser shell; -shell picks either. Empty with an error text for a -shell value this
// build cannot honour.
std::unique_ptr<shell::Shell> chooseShell(const std::string& wanted, const shell::Logger& log, std::string& error) {
    if (!wanted.empty() && wanted != "desktop" && wanted != "browser") {
        error = "-shell must be desktop or browser, not \"" + wanted + "\"";
        return nullptr;
    }
    if (wanted == "browser") return std::make_unique<shell::BrowserShell>();
#ifdef TELVIK_DESKTOP_SHELL
    std::string why;
    if (auto desktop = shell::loadDesktopShell(why)) return desktop;
    log(why + ": using the browser shell");
#else
    if (wanted == "desktop") log("this build has no desktop shell: using the browser shell");
#endif
    return std::make_unique<shell::BrowserShell>();
}

// A normal run: the device manager, the window shell, until the user quits.
int run(int argc, char** argv, const app::Options& opts) {
    if (!opts.control.empty() && !opts.demo) {
        std::fprintf(stderr, "-control needs -demo: the control channel exists only in demo mode\n");
        return 2;
    }
    shell::Logger log = shell::stderrLogger();
    auto folder = platform::dataFolder();
    if (!folder) {
        log("running bootstrap failed: no data folder (set APPDATA or HOME)");
        return 1;
    }

    // One instance per user and data folder: a second start hands its arguments over (with
    // "QuitApp" when it was started with -k) and ends.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (opts.kill) args.push_back("QuitApp");
    // A telvikctl command that runs without an instance holds the same lock for its few
    // moments and answers "busy": the start then waits for it, so that never two programs
    // use one device.
    std::unique_ptr<platform::SingleInstance> instance;
    std::filesystem::path terminalSocket;
    std::string error;
    if (auto runtime = platform::runtimeFolder(app::AppName, error)) {
        const std::string name = platform::instanceName(app::AppName, *folder);
        for (bool told = false;;) {
            auto acquired = platform::SingleInstance::acquire(*runtime, name, args);
            if (acquired.busy) {
                if (!told) log("a telvikctl command is using the devices: starting when it has finished");
                told = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (acquired.handedOver) return 0;
            if (acquired.primary) {
                instance = std::move(acquired.primary);
                terminalSocket = shell::TerminalChannel::address(*runtime, *folder, name);
            } else {
                log("single instance: " + acquired.error);
            }
            break;
        }
    } else {
        log("single instance: " + error);
    }

    // Before any thread starts, so that every thread leaves these signals to the watcher.
    platform::TerminationSignals signals;

    std::fprintf(stderr, "Software Version: %s\n", app::Version().c_str());
    std::fprintf(stderr, "Running app built at %s\n", app::BuiltAt().c_str());

    std::unique_ptr<demo::DemoMode> demo;
    std::unique_ptr<driver::hid::HidBackend> hidapi;
    driver::hid::HidBackend* backend;
    if (opts.demo) {
        demo = std::make_unique<demo::DemoMode>();
        backend = &demo->backend();
        log("demo mode: emulated devices only");
    } else {
        hidapi = std::make_unique<driver::hid::HidapiBackend>();
        backend = hidapi.get();
    }
    // Real devices announce themselves through the system's hot-plug notices, so with none
    // of ours attached the manager need not poll; emulated devices come without notices.
    driver::manager::ManagerOptions managerOptions;
    if (!opts.demo) managerOptions.idleInterval = std::chrono::minutes(1);
    runtime::TaskRunner runner;
    app::Application application(*folder, runner, log, opts, {*backend, managerOptions});

    if (demo && !opts.control.empty()) {
        if (std::string err = demo->startControl(opts.control); !err.empty()) {
            log("running bootstrap failed: " + err);
            return 1;
        }
    }

    std::string shellError;
    std::unique_ptr<shell::Shell> windowShell = chooseShell(opts.shell, log, shellError);
    if (!windowShell) {
        log("running bootstrap failed: " + shellError);
        return 1;
    }
    shell::Shell& sh = *windowShell;
    if (instance) instance->watch([&sh](std::vector<std::string> a) { sh.SecondInstanceStarted(std::move(a)); });
    signals.watch([&sh, log] {
        log("signal received: quitting");
        sh.Quit();
    });

    const std::filesystem::path data = *folder;
    shell::Config config = application.shellConfig([data, &runner, log] {
        auto restored = app::restoreResourcesUnsealed(app::AssetTable::embedded(), data);
        app::releaseEmbeddedAssetPages();
        if (!restored.error.empty()) return "restoring the resources failed: " + restored.error;
        // The pages can be served at once; the flush that makes them durable waits for the
        // disk (shared with every other program), so it runs beside the start, not before it.
        if (restored.seal)
            runner.run([seal = std::move(restored.seal), log] {
                if (std::string e = seal(); !e.empty())
                    log("restoring the resources failed: " + e + "; the next start restores them again");
            });
        return std::string();
    });
    // telvikctl's way in (shell/terminal_channel.hpp): once the ready hook has started the
    // devices, requests from the terminal go to the main page's handler, and what is sent
    // to the main page goes to the terminal's clients too.
    std::atomic<shell::TerminalChannel*> terminalLive{nullptr};
    std::unique_ptr<shell::TerminalChannel> terminal;
    std::unique_ptr<shell::Window> teedMain;
    if (instance && !opts.kill) {
        config.ready = [&, ready = config.ready](shell::Shell& s, const std::vector<shell::Window*>& ws,
                                                 shell::Tray& t) {
            std::vector<shell::Window*> windows = ws;
            shell::Window* mainWindow = nullptr;
            for (auto*& w : windows)
                if (w && w->Name() == app::kMainWindow && !teedMain) {
                    mainWindow = w;
                    teedMain = shell::TerminalChannel::tee(*w, [&terminalLive](const shell::Message& m) {
                        if (auto* c = terminalLive.load()) c->broadcast(m);
                    });
                    w = teedMain.get();
                }
            std::string readyError = ready(s, windows, t);
            if (mainWindow && !terminal) {
                std::string why;
                terminal = shell::TerminalChannel::open(
                    {terminalSocket, app::terminal::terminalHandler(application.state(), application.dispatcher()),
                     mainWindow, [&runner](std::function<void()> fn) { runner.run(std::move(fn)); }, log,
                     app::terminal::helloPayload(opts.demo)},
                    why);
                if (terminal) terminalLive = terminal.get();
                else log("the terminal channel is closed: " + why);
            }
            return readyError;
        };
    }
    auto closeTerminal = [&] {
        terminalLive = nullptr;
        if (terminal) terminal->close();
    };
    std::string err = sh.Run(config);
    if (!err.empty()) {
        closeTerminal();
        log("running bootstrap failed: " + err);
        signals.stop();
        application.stop();
        runner.shutdown();
        return 1;
    }

    // Stop order: the music lighting manager, then the device manager.
    signals.stop();
    closeTerminal();
    if (demo) demo->stopControl();
    if (instance) instance->close();
    application.stop();
    runner.shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::shareOneHeap();
    platform::blockTerminationSignals();
    app::installPanicHandlers(platform::dataFolder());
    auto parsed = app::parseOptions(argc, argv, std::cout, std::cerr);
    if (parsed.exitStatus) return *parsed.exitStatus;
    const app::Options& opts = parsed.options;
    if (!opts.language.empty()) return writeLanguage(opts.language);
    if (opts.uninstall) return uninstall();
#ifdef TELVIK_DESKTOP_SHELL
    // Here, while the program has one thread: the environment is not thread-safe.
    if (opts.shell != "browser") shell::prepareDesktopEnvironment();
#endif

    return run(argc, argv, opts);
}
