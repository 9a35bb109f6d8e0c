// Items handled one at a time, in the order they were pushed, by a task that exists only
// while there is work: push() queues the item and, when no task is draining the queue,
// starts one through `start` (a task runner's run). The manager delivers list changes and
// devices' reports this way, so a slow notifier never reorders them nor holds a thread
// while the queue is empty.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace telvik::runtime {

template <class T>
class SerialQueue {
public:
    using Handler = std::function<void(T&)>;
    // Starts a task; false when it was refused (the queue then waits for the next push).
    using Starter = std::function<bool(std::function<void()>)>;

    SerialQueue(Handler handle, Starter start) : handle_(std::move(handle)), start_(std::move(start)) {}
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void push(T item) {
        {
            std::lock_guard guard(mutex_);
            items_.push_back(std::move(item));
            if (draining_) return;
            draining_ = true;
        }
        if (!start_([this] { drain(); })) {
            std::lock_guard guard(mutex_);
            draining_ = false;
        }
    }

private:
    void drain() {
        for (;;) {
            T item;
            {
                std::lock_guard guard(mutex_);
                if (items_.empty()) {
                    draining_ = false;
                    return;
                }
                item = std::move(items_.front());
                items_.pop_front();
            }
            handle_(item);
        }
    }

    const Handler handle_;
    const Starter start_;
    std::mutex mutex_;
    std::deque<T> items_;
    bool draining_ = false;
};

}  // namespace telvik::runtime
