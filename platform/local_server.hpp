// Serving a local endpoint (local_endpoint.hpp), the same on every system: an acceptor
// hands each connection of the current user to a worker of a bounded set, which admits it
// (the secret, where the system asks for one) and then serves it. stop() ends the acceptor,
// cuts every connection and waits for the workers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bounded_workers.hpp"
#include "platform/local_endpoint.hpp"

namespace telvik::platform {

class LocalServer {
public:
    using Serve = std::function<void(LocalConnection&)>;
    // With every worker busy, a further connection either waits in the socket's backlog
    // until one ends, or is closed at once (its client learns so instead of waiting).
    enum class WhenFull { Wait, Refuse };

    struct Options {
        std::filesystem::path path;  // the endpoint (local_endpoint.hpp)
        std::string tag;             // the address file's first word (Windows)
        std::size_t maxConnections = 32;
        WhenFull whenFull = WhenFull::Wait;
        Serve serve;                 // one admitted connection, on its worker; returns when done
    };

    LocalServer() = default;
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Listens and starts accepting; empty text on success, else why not.
    std::string start(Options options);
    // Stops listening, cuts every connection, waits for the workers and removes the path.
    void stop();

private:
    void acceptLoop();
    void forget(LocalConnection* connection);

    Options options_;
    std::unique_ptr<LocalListener> listener_;
    std::unique_ptr<BoundedWorkers> workers_;
    std::thread acceptor_;
    std::mutex mu_;
    std::vector<LocalConnection*> live_;  // connections on a worker (mu_)
    bool stopping_ = false;               // (mu_)
};

}  // namespace telvik::platform
