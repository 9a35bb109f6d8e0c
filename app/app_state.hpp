// The state the back end shares between the ready hook, the message handlers and the
// notifiers: the data folder, the device manager, the task runner, and the shell's handles,
// which the ready hook stores once.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/runtime/task_runner.hpp"
#include "shell/shell.hpp"

namespace telvik::driver::manager {
class Manager;
}

namespace telvik::app {

// Indexes of `windows`, in creation order.
inline constexpr std::size_t kDPIWindow = 0;
inline constexpr std::size_t kMainWindow = 1;

struct ShellHandles {
    shell::Shell* app = nullptr;       // absent until the ready hook
    std::vector<shell::Window*> windows;
    shell::Tray* tray = nullptr;
    bool ready() const { return app != nullptr; }
    // Both windows exist.
    bool hasWindows() const { return windows.size() >= 2; }
};

class AppState {
public:
    AppState(std::filesystem::path dataFolder, driver::runtime::TaskRunner& runner, shell::Logger log)
        : dataFolder(std::move(dataFolder)), runner(runner), log(std::move(log)) {}

    const std::filesystem::path dataFolder;
    driver::runtime::TaskRunner& runner;
    const shell::Logger log;

    // The device manager is created with the notifier, which needs this state: it is set
    // right after, before any task or the shell starts, and never changes.
    void setManager(driver::manager::Manager& dm) { dm_ = &dm; }
    driver::manager::Manager& dm() const { return *dm_; }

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

    // Device key of the firmware upgrade under way, empty when none.
    std::string upgrade() const {
        std::lock_guard lock(mu_);
        return upgrade_;
    }
    void setUpgrade(std::string key) {
        std::lock_guard lock(mu_);
        upgrade_ = std::move(key);
    }

    // Starts fn on a task of its own.
    void startTask(std::function<void()> fn) { runner.run(std::move(fn)); }

private:
    driver::manager::Manager* dm_ = nullptr;
    mutable std::mutex mu_;
    ShellHandles handles_;
    std::string upgrade_;
};

}  // namespace telvik::app
