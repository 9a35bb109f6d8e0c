// One running instance per user and data folder. The first start holds a lock and serves a
// place that only the same user can reach (a unix socket in the user's runtime folder on
// Linux, a named pipe on Windows); a later start hands its arguments to the first there and
// ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace telvik::platform {

namespace instance {
class Host;
}

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is set and ours, else
// /tmp/<app>-<uid>, created with the bits 0700 and refused when someone else owns it or it
// is open to others; on Windows the user's own temporary folder. Absent, with the reason in
// `error`, when neither can be used.
std::optional<std::filesystem::path> runtimeFolder(const std::string& app, std::string& error);

class SingleInstance {
public:
    using Listener = std::function<void(std::vector<std::string> args)>;

    struct Acquired {
        std::unique_ptr<SingleInstance> primary;  // set when this process is the first
        bool handedOver = false;                  // another instance runs and took `args`
        // A one-shot command (telvikctl) holds the devices for a moment and took nothing:
        // acquire again once it has finished.
        bool busy = false;
        std::string error;                        // none of these: why
    };

    // `name` tells instances apart (the application and its data folder).
    static Acquired acquire(const std::filesystem::path& folder, const std::string& name,
                            const std::vector<std::string>& args);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Starts handing the arguments of each later start to fn (on a thread of its own).
    void watch(Listener fn);
    // For a one-shot command holding the devices instead of a program that stays: every
    // later start is told it is busy (and takes nothing) until close().
    void refuseHandOvers();
    // Stops watching and removes the socket (or pipe); the lock goes with the process or the
    // object.
    void close();

    // Where later starts reach this one: the socket's path (the pipe's name on Windows).
    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    SingleInstance() = default;
    void serve();

    std::unique_ptr<instance::Host> host_;
    std::filesystem::path socketPath_;
    Listener listener_;
    bool refusing_ = false;
    std::thread thread_;
};

// The instance name for a data folder: "<app>-" and a hash of its path.
std::string instanceName(const std::string& app, const std::filesystem::path& dataFolder);

}  // namespace telvik::platform
