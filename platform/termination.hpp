// SIGINT and SIGTERM as an orderly quit: the signals are blocked in every thread and
// received by one watcher thread, which calls the handler.
#pragma once

#include <functional>
#include <thread>

namespace telvik::platform {

class TerminationSignals {
public:
    // Blocks SIGINT and SIGTERM in the calling thread and in every thread it starts later:
    // call it before any other thread exists.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Calls fn (on the watcher thread) for each signal that arrives.
    void watch(std::function<void()> fn);
    void stop();

private:
    int signalFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace telvik::platform
