// The workers that serve a local endpoint's connections (local_server.hpp): one thread per
// connection, at most a fixed number at once. A worker that has ended is joined before the
// next starts, so a client that opens connection after connection leaves no thread (and no
// stack) behind; a connection for which the system has no thread is refused rather than
// ending the program.
#pragma once

#include <cstddef>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace telvik::platform {

class BoundedWorkers {
public:
    explicit BoundedWorkers(std::size_t limit) : limit_(limit) {}
    ~BoundedWorkers() { joinAll(); }
    BoundedWorkers(const BoundedWorkers&) = delete;
    BoundedWorkers& operator=(const BoundedWorkers&) = delete;

    // Waits until fewer than the limit run; false once close() or joinAll() has begun.
    bool waitForRoom();
    // Runs `serve` on a worker of its own; false (and `serve` is not run) at the limit, when
    // the system refuses a thread, or once close() or joinAll() has begun.
    bool start(std::function<void()> serve);
    // Refuses new work and wakes waitForRoom(); the workers go on.
    void close();
    // close(), then waits for every worker to end.
    void joinAll();
    // Workers that have not ended.
    std::size_t running() const;

private:
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    void reapLocked();

    const std::size_t limit_;
    std::size_t runningLocked() const;

    mutable std::mutex mu_;
    std::condition_variable room_;  // a worker ended, or close()
    std::list<Worker> workers_;
    bool closing_ = false;
};

}  // namespace telvik::platform
