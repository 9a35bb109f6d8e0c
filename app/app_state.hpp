// The state the back end shares between the ready hook, the message handlers and the
// notifiers: the data folder, the current settings, the task runner, the device manager and
// the music lighting (all given at construction), and the shell's handles, which the ready
// hook stores once.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/store/languages.hpp"
#include "app/store/settings.hpp"
#include "runtime/task_runner.hpp"
#include "shell/shell.hpp"

namespace telvik::driver::manager {
class Manager;
}

namespace telvik::app::music {
class MusicLEManager;
}

namespace telvik::app {

// Names of the two windows (their pages know themselves by these).
inline constexpr std::string_view kDPIWindow = "dpi";
inline constexpr std::string_view kMainWindow = "main";

struct ShellHandles {
    shell::Shell* app = nullptr;       // absent until the ready hook
    std::vector<shell::Window*> windows;
    shell::Tray* tray = nullptr;
    bool ready() const { return app != nullptr; }
    // The window of that name, or null.
    shell::Window* window(std::string_view name) const {
        for (shell::Window* w : windows)
            if (w && w->Name() == name) return w;
        return nullptr;
    }
    // Both windows exist.
    bool hasWindows() const { return window(kMainWindow) && window(kDPIWindow); }
};

// The shell's windows, tray and shell object, stored by the ready hook. They are the only
// part set late, and by the shell's own life: the shell creates them when it runs, after the
// back end was put together, and hands them to the ready hook; until then they are absent
// (ready() is false) and nothing is sent to a window.
class ShellHandleStore {
public:
    ShellHandles get() const {
        std::lock_guard lock(mu_);
        return handles_;
    }
    // Stores the handles unless they are set already; false then.
    bool set(ShellHandles h) {
        std::lock_guard lock(mu_);
        if (handles_.ready()) return false;
        handles_ = std::move(h);
        return true;
    }

private:
    mutable std::mutex mu_;
    ShellHandles handles_;
};

class AppState {
public:
    AppState(std::filesystem::path dataFolder, runtime::TaskRunner& runner, shell::Logger log,
             ShellHandleStore& shell, driver::manager::Manager& dm, music::MusicLEManager& mlem)
        : dataFolder(std::move(dataFolder)),
          runner(runner),
          log(std::move(log)),
          settings(this->dataFolder),
          shell_(shell),
          dm_(dm),
          mlem_(mlem) {}

    const std::filesystem::path dataFolder;
    runtime::TaskRunner& runner;
    const shell::Logger log;
    // The settings of this run.
    store::Settings settings;

    // A back-end text in the current UI language (empty without a translation).
    std::string text(std::string_view key) const {
        return store::getMultLang(dataFolder, settings.language(), key);
    }
    store::Texts texts() const {
        return [this](std::string_view key) { return text(key); };
    }

    driver::manager::Manager& dm() const { return dm_; }
    music::MusicLEManager& mlem() const { return mlem_; }

    ShellHandles handles() const { return shell_.get(); }
    // Stores the handles unless they are set already; false then.
    bool setHandles(ShellHandles h) { return shell_.set(std::move(h)); }

    // The device keys of the firmware upgrades under way (one per device). beginUpgrade is
    // false when that key is being upgraded already; endUpgrade is true when it was the last.
    bool beginUpgrade(const std::string& key) {
        std::lock_guard lock(mu_);
        return upgrades_.insert(key).second;
    }
    bool endUpgrade(const std::string& key) {
        std::lock_guard lock(mu_);
        upgrades_.erase(key);
        return upgrades_.empty();
    }
    bool upgrading() const {
        std::lock_guard lock(mu_);
        return !upgrades_.empty();
    }
    bool upgrading(const std::string& key) const {
        std::lock_guard lock(mu_);
        return upgrades_.contains(key);
    }
    // One of the keys being upgraded (the first in order), empty when none is.
    std::string anyUpgrade() const {
        std::lock_guard lock(mu_);
        return upgrades_.empty() ? std::string() : *upgrades_.begin();
    }

    // Starts fn on a task of its own.
    void startTask(std::function<void()> fn) { runner.run(std::move(fn)); }

private:
    ShellHandleStore& shell_;
    driver::manager::Manager& dm_;
    music::MusicLEManager& mlem_;
    mutable std::mutex mu_;  // guards upgrades_
    std::set<std::string> upgrades_;
};

}  // namespace telvik::app
