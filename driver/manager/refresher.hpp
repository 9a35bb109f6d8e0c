// The refresher: the pace of the manager's refresh passes. A pass follows the last one after
// the refresh interval, at once when the system announces a HID interface coming or going
// (hot-plug) or the manager is asked to (RefreshNow), at a quick pace for a short while after
// the system resumed from sleep, and after a long idle pause while nothing of ours is
// attached and hot-plug notices arrive. The manager runs the passes; the refresher says when.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/hotplug.hpp"
#include "platform/resume_watch.hpp"

namespace telvik::driver::manager {

class Refresher {
public:
    struct Pace {
        std::chrono::milliseconds refreshInterval;
        std::chrono::milliseconds idleInterval;  // zero: never idle
        std::chrono::milliseconds resumePace;
        int resumePasses;
    };
    explicit Refresher(Pace pace) : pace_(pace) {}

    // Before a new run of passes: no stop and no wake asked for yet.
    void begin();
    // Starts the watches (either factory may be null); their notices wake the next pass.
    // Call with the manager lock held, as for everything that touches the watches.
    void watch(const platform::HotplugWatchFactory& hotplug, const platform::ResumeWatchFactory& resume);
    // Whether hot-plug notices arrive (so a pass with nothing attached may idle).
    bool hotplugActive() const { return hotplug_ && hotplug_->active(); }
    // Asks the pause to end for good; the watches are handed over to be ended by the caller
    // outside the manager lock (their threads may be waiting in wakeNow()).
    struct Watches {
        std::unique_ptr<platform::HotplugWatch> hotplug;
        std::unique_ptr<platform::ResumeWatch> resume;
    };
    Watches stop();

    void wakeNow();
    void resumed();
    // The pause after a pass (idle: nothing of ours attached and notices arrive); returns
    // early when woken or stopped.
    void pause(bool idle);

private:
    const Pace pace_;
    std::unique_ptr<platform::HotplugWatch> hotplug_;  // manager lock
    std::unique_ptr<platform::ResumeWatch> resume_;    // manager lock
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wakeRequested_ = false;
    bool stopRequested_ = false;
    int quickPasses_ = 0;  // passes left at the resume pace
};

}  // namespace telvik::driver::manager
