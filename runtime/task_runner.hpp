// An elastic task runner for the "start a task" steps of the program (device manager
// passes and report handling, message handling, music frame delivery). A task starts at
// once on an idle worker; when none is idle a new worker starts, so a long task (a firmware
// upgrade, a key map written through a dongle) never delays the others, up to a ceiling of
// workers. Beyond the ceiling, or when the system refuses a new thread, the task waits in
// the queue for the next worker that comes free: the program never ends for want of a
// thread. Workers left idle for longer than the retire time end; when a burst is over and
// workers retire, the freed memory is handed back to the system.
//
// A runner made to share another's workers (Options::share) starts no thread of its own: it
// hands its tasks to that runner and keeps count of them, so that its shutdown waits for its
// own tasks only. The program has one runner; the device manager and the music lighting
// run theirs on its workers this way.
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
#include <optional>
#include <thread>

namespace telvik::runtime {

inline constexpr std::size_t kDefaultTaskLimit = 300;

class TaskRunner {
public:
    // Starts a thread running `body`; throws std::system_error when the system refuses one
    // (std::thread's own rule). Replaceable for tests.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

    struct Options {
        std::chrono::milliseconds idleRetire = std::chrono::seconds(30);
        std::size_t taskLimit = kDefaultTaskLimit;  // most workers alive at once (at least 1)
        ThreadStarter startThread;                  // empty: std::thread
        // Runs the tasks on this runner's workers instead (it must outlive this one); the
        // settings above are then that runner's.
        TaskRunner* share = nullptr;
    };

    explicit TaskRunner(std::chrono::milliseconds idleRetire = std::chrono::seconds(30));
    explicit TaskRunner(Options options);
    // Shuts down (see shutdown()).
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Queues the task for an idle worker or a new one. False (and the task is dropped) after
    // shutdown has begun.
    bool run(std::function<void()> task);

    // Refuses new tasks, waits until every accepted task has finished and joins the
    // workers. Must not be called from one of this runner's tasks. Idempotent.
    void shutdown();

    // Workers alive now, how many of them wait for work, and tasks waiting for a worker (of
    // the shared runner, for one that shares another's).
    std::size_t threadCount() const;
    std::size_t idleCount() const;
    std::size_t queuedCount() const;

private:
    struct Worker {
        std::thread thread;
        bool retired = false;
        std::optional<std::chrono::steady_clock::time_point> idleSince;  // while waiting for work
    };
    void workerLoop(std::list<Worker>::iterator self);
    bool othersRetireSoonLocked(std::list<Worker>::iterator self) const;
    void reapRetiredLocked();
    void startWorkerLocked();

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable drained_;  // a worker ended (shutdown waits for the last)
    std::deque<std::function<void()>> queue_;
    std::list<Worker> workers_;
    std::size_t alive_ = 0;  // workers that have not retired
    std::size_t idle_ = 0;
    std::size_t starting_ = 0;  // started but not yet in their loop
    bool closing_ = false;
    std::size_t sharedRunning_ = 0;  // tasks handed to the shared runner, not yet finished
};

}  // namespace telvik::runtime
