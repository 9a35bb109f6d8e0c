// A first-come, first-served mutex. When the holder unlocks, the lock passes to the caller
// that has waited longest; the releasing thread cannot take it back ahead of a waiter. The
// session lock is one: operations on a device run in the order they asked for it, and a
// caller that loops on operations (a music frame after frame) cannot starve another task's
// operation by re-locking at once, as it could with a plain std::mutex.
//
// Meets the Lockable requirements: use it with std::lock_guard, std::unique_lock and
// std::condition_variable_any. Not recursive.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace telvik::driver::session {

class FairMutex {
public:
    FairMutex() = default;
    FairMutex(const FairMutex&) = delete;
    FairMutex& operator=(const FairMutex&) = delete;

    void lock() {
        std::unique_lock guard(state_);
        const std::uint64_t ticket = next_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }

    // Succeeds only when nobody holds the lock and nobody waits for it.
    bool try_lock() {
        std::lock_guard guard(state_);
        if (next_ != serving_) return false;
        ++next_;
        return true;
    }

    // Callers waiting for the lock now, the holder not counted.
    std::uint64_t waiting() {
        std::lock_guard guard(state_);
        return next_ - serving_ - (next_ != serving_ ? 1 : 0);
    }

    void unlock() {
        {
            std::lock_guard guard(state_);
            ++serving_;
        }
        // Every waiter checks whether the new turn is its own; waiters are few (the reader
        // and the operations queued on one device).
        turn_.notify_all();
    }

private:
    std::mutex state_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;     // ticket of the next caller
    std::uint64_t serving_ = 0;  // ticket that holds (or may take) the lock
};

}  // namespace telvik::driver::session
