#include "runtime/task_runner.hpp"

#include <algorithm>
#include <system_error>

#include "platform/free_memory.hpp"

namespace telvik::runtime {

TaskRunner::TaskRunner(std::chrono::milliseconds idleRetire) : TaskRunner([idleRetire] {
    Options o;
    o.idleRetire = idleRetire;
    return o;
}()) {}

TaskRunner::TaskRunner(Options options) : options_(std::move(options)) {}

TaskRunner::~TaskRunner() { shutdown(); }

bool TaskRunner::run(std::function<void()> task) {
    if (options_.share) {
        {
            std::lock_guard guard(mutex_);
            if (closing_) return false;
            ++sharedRunning_;
        }
        const bool accepted = options_.share->run([this, task = std::move(task)]() mutable {
            task();
            task = nullptr;  // its captures die before shutdown() may return
            std::lock_guard guard(mutex_);
            // Notified under the lock: once it is released, this runner may be gone.
            if (--sharedRunning_ == 0) drained_.notify_all();
        });
        if (!accepted) {
            std::lock_guard guard(mutex_);
            if (--sharedRunning_ == 0) drained_.notify_all();
        }
        return accepted;
    }
    std::lock_guard guard(mutex_);
    if (closing_) return false;
    reapRetiredLocked();
    queue_.push_back(std::move(task));
    // Every queued task needs a worker that is free now or about to begin (started, not yet
    // running: counting it keeps a quick burst from starting a thread per task); within the
    // ceiling, start one.
    if (idle_ + starting_ >= queue_.size()) {
        if (idle_ > 0) work_.notify_one();
    } else if (alive_ < std::max<std::size_t>(options_.taskLimit, 1)) {
        startWorkerLocked();
    }
    // Otherwise the task waits for the next worker that comes free.
    return true;
}

void TaskRunner::startWorkerLocked() {
    auto it = workers_.emplace(workers_.end());
    try {
        auto body = [this, it] { workerLoop(it); };
        it->thread = options_.startThread ? options_.startThread(body) : std::thread(body);
        ++alive_;
        ++starting_;
    } catch (const std::system_error&) {
        // The system has no thread to give now: the task stays queued for a running worker
        // (or the next run(), which tries again).
        workers_.erase(it);
    }
}

void TaskRunner::workerLoop(std::list<Worker>::iterator self) {
    std::unique_lock guard(mutex_);
    --starting_;
    bool idledOut = false;
    for (;;) {
        if (queue_.empty()) {
            if (closing_) break;
            ++idle_;
            self->idleSince = std::chrono::steady_clock::now();
            bool woke = work_.wait_for(guard, options_.idleRetire, [&] { return !queue_.empty() || closing_; });
            self->idleSince.reset();
            --idle_;
            if (!woke) {
                idledOut = true;  // idle too long
                break;
            }
            continue;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        task();
        task = nullptr;  // the task's captures die outside the lock
        guard.lock();
    }
    --alive_;
    if (idledOut && !othersRetireSoonLocked(self)) {
        // The last worker of a burst ended (long tasks may still run on others, a periodic
        // task may keep one worker busy): the heap the burst's tasks and workers used is free.
        guard.unlock();
        platform::releaseFreeMemory();
        guard.lock();
    }
    // Joined by the next run() or by shutdown(); it touches nothing after this.
    self->retired = true;
    drained_.notify_all();
}

bool TaskRunner::othersRetireSoonLocked(std::list<Worker>::iterator self) const {
    // A worker idle for half the retire time ends within the other half; the last to end
    // gives the memory back, once for the whole burst.
    const auto longIdle = std::chrono::steady_clock::now() - options_.idleRetire / 2;
    for (auto it = workers_.begin(); it != workers_.end(); ++it)
        if (it != self && !it->retired && it->idleSince && *it->idleSince <= longIdle) return true;
    return false;
}

void TaskRunner::reapRetiredLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->retired) {
            // It set `retired` as its last step under the lock, which we hold: it is only
            // returning, so the join is short.
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void TaskRunner::shutdown() {
    if (options_.share) {
        std::unique_lock guard(mutex_);
        closing_ = true;
        drained_.wait(guard, [&] { return sharedRunning_ == 0; });
        return;
    }
    std::list<Worker> workers;
    {
        std::unique_lock guard(mutex_);
        closing_ = true;
        work_.notify_all();
        // Queued tasks are finished by the workers that run; should none run (every thread
        // refused), they are run here.
        while (alive_ == 0 && !queue_.empty()) {
            auto task = std::move(queue_.front());
            queue_.pop_front();
            guard.unlock();
            task();
            guard.lock();
        }
        drained_.wait(guard, [&] { return alive_ == 0; });
        workers.swap(workers_);
    }
    for (Worker& w : workers) {
        if (w.thread.joinable()) w.thread.join();
    }
}

std::size_t TaskRunner::threadCount() const {
    if (options_.share) return options_.share->threadCount();
    std::lock_guard guard(mutex_);
    return alive_;
}

std::size_t TaskRunner::idleCount() const {
    if (options_.share) return options_.share->idleCount();
    std::lock_guard guard(mutex_);
    return idle_;
}

std::size_t TaskRunner::queuedCount() const {
    if (options_.share) return options_.share->queuedCount();
    std::lock_guard guard(mutex_);
    return queue_.size();
}

}  // namespace telvik::runtime
