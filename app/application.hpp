// The back end put together: its state, the notifiers, the message handlers, the ready hook
// and the window shell's configuration (two windows, the tray and its menu).
#pragma once

#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/events/event_pusher.hpp"
#include "app/music/music_frame_sender.hpp"
#include "app/music/music_le_manager.hpp"
#include "app/options.hpp"
#include "app/tray.hpp"
#include "shell/shell.hpp"

namespace telvik::app {

class Application {
public:
    Application(std::filesystem::path dataFolder, runtime::TaskRunner& runner, shell::Logger log,
                Options options);
    // Stops the music lighting if stopMusic() was not called.
    ~Application();

    // The device manager reports to this notifier; set the manager before the shell runs.
    DeviceEventPusher& notifier() { return *notifier_; }
    // Sets the device manager, then creates and starts the music lighting manager over it;
    // each music session opens its audio with `capture`.
    void setManager(driver::manager::Manager& dm, platform::CaptureFactory capture);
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
    std::unique_ptr<AppState> state_;
    std::unique_ptr<DeviceEventPusher> notifier_;
    std::unique_ptr<music::MusicFrameSender> musicFrames_;
    std::unique_ptr<music::MusicLEManager> music_;  // from setManager on
    std::unique_ptr<Dispatcher> dispatcher_;
    std::mutex trayMu_;  // guards trayHost_
    std::mutex startMu_;  // the device manager's start in the ready hook against stop()
    bool stopping_ = false;
    std::shared_ptr<TrayMenuHost> trayHost_;  // the shell's tray, once the ready hook ran
};

}  // namespace telvik::app
