// A task starter for shell tests: each task on a thread of its own, joined at the end.
// While held, tasks wait until released (a busy task runner), and the count of tasks
// started tells how many a burst of messages needed.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace telvik::testing {

class HeldTasks {
public:
    void start(std::function<void()> fn) {
        std::lock_guard lock(mu_);
        ++started_;
        if (held_) waiting_.push_back(std::move(fn));
        else threads_.emplace_back(std::move(fn));
    }
    void hold(bool on) {
        std::lock_guard lock(mu_);
        held_ = on;
        if (on) return;
        for (auto& fn : waiting_) threads_.emplace_back(std::move(fn));
        waiting_.clear();
    }
    std::size_t started() {
        std::lock_guard lock(mu_);
        return started_;
    }
    void join() {
        hold(false);
        for (;;) {
            std::vector<std::thread> ts;
            {
                std::lock_guard lock(mu_);
                ts.swap(threads_);
            }
            if (ts.empty()) return;
            for (auto& t : ts) t.join();
        }
    }

private:
    std::mutex mu_;
    bool held_ = false;
    std::size_t started_ = 0;
    std::vector<std::function<void()>> waiting_;
    std::vector<std::thread> threads_;
};

}  // namespace telvik::testing
