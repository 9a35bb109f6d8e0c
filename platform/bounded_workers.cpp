/*
 * Runs each job on its own thread, with one mutex guarding the worker list and the closing flag. A
 * worker marks its entry done under that mutex, and a later start() or joinAll() joins the thread.
 * waitForRoom() reserves nothing, so start() checks the limit again.
 */
#include "platform/bounded_workers.hpp"

#include <system_error>

namespace telvik::platform {

bool BoundedWorkers::waitForRoom() {
    std::unique_lock lock(mu_);
    room_.wait(lock, [this] { return closing_ || runningLocked() < limit_; });
    return !closing_;
}

bool BoundedWorkers::start(std::function<void()> serve) {
    std::lock_guard lock(mu_);
    reapLocked();
    // After the reaping, the list size equals the running count: with a limit of 4, three running
    // and one ended leave 3, and the start goes ahead.
    if (closing_ || workers_.size() >= limit_) return false;
    auto it = workers_.emplace(workers_.end());
    try {
        // mu_ is held until it->thread is assigned, so even a job that returns at once cannot be
        // marked done before.
        it->thread = std::thread([this, it, serve = std::move(serve)] {
            serve();
            std::lock_guard done(mu_);
            // Joined by the next start() or by joinAll(); it touches nothing after this.
            it->done = true;
            room_.notify_all();
        });
    } catch (const std::system_error&) {
        workers_.erase(it);
        return false;
    }
    return true;
}

void BoundedWorkers::reapLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done) {
            // Cannot deadlock under mu_: done is visible only after the worker has released it.
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void BoundedWorkers::close() {
    std::lock_guard lock(mu_);
    closing_ = true;
    room_.notify_all();
}

void BoundedWorkers::joinAll() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mu_);
        closing_ = true;
        room_.notify_all();
        // Swapping lists keeps each worker's iterator valid; joining happens without mu_, which
        // workers need to finish.
        workers.swap(workers_);
    }
    for (Worker& w : workers)
        if (w.thread.joinable()) w.thread.join();
    std::lock_guard lock(mu_);
    closing_ = false;  // a channel started again takes work again
}

std::size_t BoundedWorkers::running() const {
    std::lock_guard lock(mu_);
    return runningLocked();
}

std::size_t BoundedWorkers::runningLocked() const {
    std::size_t n = 0;
    for (const Worker& w : workers_) n += w.done ? 0 : 1;
    return n;
}

}  // namespace telvik::platform
