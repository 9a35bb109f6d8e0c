// An elastic task runner for the "start a task" steps of the program (device manager
// passes and report handling, message handling, music frame delivery). Every task starts
// at once: an idle thread takes it, and when none is idle a new thread starts, so a long
// task (a firmware upgrade, a key map written through a dongle) never delays the others.
// Threads left idle for longer than the retire time end; a busy program keeps a few warm.
//
// A task that throws is not caught here: the process-wide fault handler ends the program,
// as for a fault on any other thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace telvik::driver::runtime {

class TaskRunner {
public:
    explicit TaskRunner(std::chrono::milliseconds idleRetire = std::chrono::seconds(30));
    // Shuts down (see shutdown()).
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Starts the task on an idle thread or a new one. False (and the task is dropped) after
    // shutdown has begun.
    bool run(std::function<void()> task);

    // Refuses new tasks, waits until every accepted task has finished and joins the
    // threads. Must not be called from one of this runner's tasks. Idempotent.
    void shutdown();

    // Threads alive now, and how many of them wait for work.
    std::size_t threadCount() const;
    std::size_t idleCount() const;

private:
    struct Worker {
        std::thread thread;
        bool retired = false;
    };
    void workerLoop(std::list<Worker>::iterator self);
    void reapRetiredLocked();

    const std::chrono::milliseconds idleRetire_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::function<void()>> queue_;
    std::list<Worker> workers_;
    std::size_t idle_ = 0;
    bool closing_ = false;
};

}  // namespace telvik::driver::runtime
