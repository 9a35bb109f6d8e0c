/*
 * Runs callbacks as radio frames, either at once on the sender's thread or later on a worker
 * started by the first delayed job. carry() decides whether a frame is lost, after() schedules it,
 * and run() takes jobs in order of due time. Settings and queue sit in one shared state under one
 * mutex, which is never held while a callback runs, so a callback may send frames itself.
 */
#include "sim/dongle/radio_link.hpp"

#include <condition_variable>
#include <map>
#include <mutex>

namespace telvik::sim::dongle {

using Clock = std::chrono::steady_clock;

struct RadioLink::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool inRange = true;
    // Counted down by carry(); zero or less loses nothing.
    int drop = 0;
    std::chrono::microseconds latency{0};
    // Equal due times keep their order of sending.
    std::multimap<Clock::time_point, std::function<void()>> due;
};

RadioLink::RadioLink() : state_(std::make_shared<State>()) {}

// Jobs still queued are discarded, not run. The stop flag is set under the mutex so that the
// worker cannot miss it between its check and its wait.
RadioLink::~RadioLink() {
    {
        std::lock_guard g(state_->mutex);
        state_->stop = true;
        state_->due.clear();
    }
    state_->wake.notify_all();
    if (!worker_.joinable()) return;
    // A job may release the last owner, which brings the destructor onto the worker; a thread
    // cannot join itself.
    if (worker_.get_id() == std::this_thread::get_id()) worker_.detach();
    else worker_.join();
}

void RadioLink::setLatency(std::chrono::microseconds oneWay) {
    std::lock_guard g(state_->mutex);
    state_->latency = oneWay;
}

std::chrono::microseconds RadioLink::latency() const {
    std::lock_guard g(state_->mutex);
    return state_->latency;
}

void RadioLink::setInRange(bool inRange) {
    std::lock_guard g(state_->mutex);
    state_->inRange = inRange;
}

bool RadioLink::inRange() const {
    std::lock_guard g(state_->mutex);
    return state_->inRange;
}

void RadioLink::dropFrames(int n) {
    std::lock_guard g(state_->mutex);
    state_->drop = n;
}

bool RadioLink::carry(std::function<void()> arrive) {
    std::chrono::microseconds latency;
    {
        std::lock_guard g(state_->mutex);
        // Range is tested first, so frames lost out of range do not use up the drop count.
        if (!state_->inRange) return false;
        if (state_->drop > 0) {
            --state_->drop;
            return false;
        }
        latency = state_->latency;
    }
    State* s = state_.get();  // the worker keeps it alive while it runs this
    after(latency, [s, arrive = std::move(arrive)] {
        // Tested again on arrival, because the peer may have left while the frame was in the air.
        bool inRange;
        {
            std::lock_guard g(s->mutex);
            inRange = s->inRange;
        }
        if (inRange) arrive();
    });
    return true;
}

void RadioLink::after(std::chrono::microseconds delay, std::function<void()> fn) {
    if (delay.count() <= 0) {
        fn();
        return;
    }
    {
        std::lock_guard g(state_->mutex);
        if (state_->stop) return;
        state_->due.emplace(Clock::now() + delay, std::move(fn));
        // Started under the mutex, so two senders cannot both create a worker.
        if (!worker_.joinable()) worker_ = std::thread(&RadioLink::run, state_);
    }
    // The new job may be due before the one the worker is sleeping for.
    state_->wake.notify_all();
}

void RadioLink::run(std::shared_ptr<State> s) {
    std::unique_lock lock(s->mutex);
    while (!s->stop) {
        if (s->due.empty()) {
            s->wake.wait(lock);
            continue;
        }
        auto first = s->due.begin();
        if (Clock::now() < first->first) {
            s->wake.wait_until(lock, first->first);
            continue;
        }
        // Taken out of the queue before unlocking, since the destructor may clear the map while
        // the job runs.
        std::function<void()> fn = std::move(first->second);
        s->due.erase(first);
        lock.unlock();
        fn();
        fn = nullptr;  // whatever it held is let go before the stop flag is looked at
        lock.lock();
    }
}

}  // namespace telvik::sim::dongle
