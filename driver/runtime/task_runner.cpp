#include "driver/runtime/task_runner.hpp"

namespace telvik::driver::runtime {

TaskRunner::TaskRunner(std::chrono::milliseconds idleRetire) : idleRetire_(idleRetire) {}

TaskRunner::~TaskRunner() { shutdown(); }

bool TaskRunner::run(std::function<void()> task) {
    std::lock_guard guard(mutex_);
    if (closing_) return false;
    reapRetiredLocked();
    queue_.push_back(std::move(task));
    // Every queued task needs a thread of its own that is free now.
    if (idle_ >= queue_.size()) {
        work_.notify_one();
    } else {
        auto it = workers_.emplace(workers_.end());
        it->thread = std::thread([this, it] { workerLoop(it); });
    }
    return true;
}

void TaskRunner::workerLoop(std::list<Worker>::iterator self) {
    std::unique_lock guard(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (closing_) break;
            ++idle_;
            bool woke = work_.wait_for(guard, idleRetire_, [&] { return !queue_.empty() || closing_; });
            --idle_;
            if (!woke) break;  // idle too long
            continue;
        }
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        task();
        task = nullptr;  // the task's captures die outside the lock
        guard.lock();
    }
    // Joined by the next run() or by shutdown(); it touches nothing after this.
    self->retired = true;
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
    std::list<Worker> workers;
    {
        std::lock_guard guard(mutex_);
        closing_ = true;
        work_.notify_all();
        workers.swap(workers_);
    }
    for (Worker& w : workers) {
        if (w.thread.joinable()) w.thread.join();
    }
}

std::size_t TaskRunner::threadCount() const {
    std::lock_guard guard(mutex_);
    std::size_t n = 0;
    for (const Worker& w : workers_) n += w.retired ? 0 : 1;
    return n;
}

std::size_t TaskRunner::idleCount() const {
    std::lock_guard guard(mutex_);
    return idle_;
}

}  // namespace telvik::driver::runtime
