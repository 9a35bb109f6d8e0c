#include "sim/reboot.hpp"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "sim/emulator.hpp"

namespace telvik::sim {

namespace {

using Clock = std::chrono::steady_clock;

// The restarts that are due, for every emulated device of the process: one thread that
// exists while a restart waits and ends when none does, joined before the next one starts
// and when the process ends (what is still due then is dropped). It holds the devices only
// weakly.
class RestartClock {
public:
    ~RestartClock() {
        std::unique_lock lock(mutex_);
        stop_ = true;
        due_.clear();
        wake_.notify_all();
        lock.unlock();
        if (thread_.joinable()) thread_.join();
    }

    void at(Clock::time_point when, std::weak_ptr<VirtualDevice> device) {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        due_.emplace(when, std::move(device));
        wake_.notify_all();
        if (running_) return;
        // The last thread has left its loop (running_ is cleared as it ends): join it.
        if (thread_.joinable()) thread_.join();
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stop_ && !due_.empty()) {
            auto first = due_.begin();
            if (Clock::now() < first->first) {
                wake_.wait_until(lock, first->first);
                continue;
            }
            std::weak_ptr<VirtualDevice> weak = std::move(first->second);
            due_.erase(first);
            lock.unlock();
            if (auto d = weak.lock()) d->detach();
            lock.lock();
        }
        running_ = false;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, std::weak_ptr<VirtualDevice>> due_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

RestartClock& restartClock() {
    static RestartClock clock;
    return clock;
}

}  // namespace

void leaveBusAfter(Bus& bus, std::chrono::milliseconds delay) {
    auto* device = dynamic_cast<VirtualDevice*>(&bus);
    std::weak_ptr<VirtualDevice> weak = device ? device->weak_from_this() : std::weak_ptr<VirtualDevice>{};
    if (!device || weak.expired() || delay.count() <= 0) {
        bus.detach();
        return;
    }
    restartClock().at(Clock::now() + delay, std::move(weak));
}

}  // namespace telvik::sim
