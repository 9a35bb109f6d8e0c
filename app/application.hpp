// The back end put together, once for the program and for telvikctl's own run: the device
// manager over the devices it is given, the relay it reports to and the event pusher
// listening there, the music lighting over the manager, the state, the message handlers,
// the ready hook and the window shell's configuration (two windows, the tray and its menu).
// Each part gets what it uses when it is made; only the shell's handles come later, from
// the shell (app_state.hpp).
#pragma once

#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/events/device_events.hpp"
#include "app/events/event_pusher.hpp"
#include "app/music/music_frame_sender.hpp"
#include "app/music/music_le_manager.hpp"
#include "app/options.hpp"
#include "app/tray.hpp"
#include "driver/manager/manager.hpp"
#include "platform/audio_capture.hpp"
#include "shell/shell.hpp"

namespace telvik::app {

// The devices the back end uses and how its device manager runs.
struct DeviceSetup {
    // The attached devices or emulated ones; must outlive the application.
    driver::hid::HidBackend& backend;
    // The manager's pace. Its tasks run on the program's task runner whatever is set here,
    // and in demo mode an upgrade gives up sooner (emulated devices restart at once).
    driver::manager::ManagerOptions manager = {};
    // How a music session opens its audio; empty: the system's loopback capture, in demo
    // mode with a generated signal standing in when no sound server answers.
    platform::CaptureFactory capture = {};
};

class Application {
public:
    // Makes the device manager (not started: the ready hook starts it) and starts the music
    // lighting manager. A receiver's pairing page is kept in the data folder while an upgrade
    // of it is not over.
    Application(std::filesystem::path dataFolder, runtime::TaskRunner& runner, shell::Logger log,
                Options options, DeviceSetup devices);
    // stop(), then the music lighting and the device manager end before what they report to.
    ~Application();

    DeviceEventPusher& notifier() { return *notifier_; }
    driver::manager::Manager& devices() { return *dm_; }
    // Stops the music lighting: its sessions, the delivery task and the deliveries under
    // way. Call it before the device manager stops (the deliveries write to the devices).
    void stopMusic();
    // The end of the run, in order: the music lighting, then the device manager. A ready hook
    // still running (a quit right after start) starts neither afterwards, so nothing pushes
    // events to windows that are about to go.
    void stop();
    music::MusicLEManager& mlem() { return *music_; }

    AppState& state() { return *state_; }
    Dispatcher& dispatcher() { return *dispatcher_; }

    // The shell's configuration: windows, tray, ready hook, task starter, asset restore.
    shell::Config shellConfig(std::function<std::string()> restoreAssets = {});

    // The ready hook: stores the handles, shows the main window, loads the settings, hands
    // the model list to the device manager and starts it, sends "AppReady", places the DPI
    // indicator and adds the listeners.
    std::string ready(shell::Shell& shell, const std::vector<shell::Window*>& windows, shell::Tray& tray);

private:
    void quitFromTray();
    void trayAction(TrayAction a);
    // Relabels the tray menu in the current UI language.
    void relabelTray();

    std::filesystem::path dataFolder_;
    runtime::TaskRunner& runner_;
    shell::Logger log_;
    Options options_;
    // In the order they are made: each uses only those above it.
    ShellHandleStore shellHandles_;
    DeviceEvents events_;
    std::unique_ptr<driver::manager::Manager> dm_;
    std::unique_ptr<music::MusicFrameSender> musicFrames_;
    std::unique_ptr<music::MusicLEManager> music_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<DeviceEventPusher> notifier_;
    std::unique_ptr<Dispatcher> dispatcher_;
    std::mutex trayMu_;  // guards trayHost_
    std::mutex startMu_;  // the device manager's start in the ready hook against stop()
    bool stopping_ = false;
    std::shared_ptr<TrayMenuHost> trayHost_;  // the shell's tray, once the ready hook ran
};

}  // namespace telvik::app
