// SIGINT and SIGTERM as an orderly quit: the signals are blocked in every thread and
// received by one watcher thread, which calls the handler.
#pragma once

#include <functional>
#include <thread>

namespace telvik::platform {

// Blocks SIGINT and SIGTERM in the calling thread and every thread it starts later. The
// entry point calls it first, before a library or a handler can start a thread that would
// otherwise take the signal with its default action.
void blockTerminationSignals();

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
    int handledFd_ = -1;  // deliveries caught by the handler in a thread that had them unblocked
    std::thread thread_;
};

}  // namespace telvik::platform
