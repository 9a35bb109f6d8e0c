// The state the back end shares between the ready hook, the message handlers and the
// notifiers: the data folder, the current settings, the device manager, the task runner,
// and the shell's handles, which the ready hook stores once.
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

class AppState {
public:
    AppState(std::filesystem::path dataFolder, runtime::TaskRunner& runner, shell::Logger log)
        : dataFolder(std::move(dataFolder)), runner(runner), log(std::move(log)), settings(this->dataFolder) {}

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

    // The device manager is created with the notifier, which needs this state: it is set
    // right after, before any task or the shell starts, and never changes.
    void setManager(driver::manager::Manager& dm) { dm_ = &dm; }
    driver::manager::Manager& dm() const { return *dm_; }
    bool hasManager() const { return dm_ != nullptr; }
    // The music lighting manager, set the same way right after the device manager.
    void setMusic(music::MusicLEManager& mlem) { mlem_ = &mlem; }
    music::MusicLEManager& mlem() const { return *mlem_; }

    ShellHandles handles() const {
        std::lock_guard lock(mu_);
        return handles_;
    }
    // Stores the handles unless they are set already; false then.
    bool setHandles(ShellHandles h) {
        std::lock_guard lock(mu_);
        if (handles_.ready()) return false;
        handles_ = std::move(h);
        return true;
    }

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
    driver::manager::Manager* dm_ = nullptr;
    music::MusicLEManager* mlem_ = nullptr;
    mutable std::mutex mu_;
    ShellHandles handles_;
    std::set<std::string> upgrades_;
};

}  // namespace telvik::app
