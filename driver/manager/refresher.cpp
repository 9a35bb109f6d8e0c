/*
 * Paces the passes with one condition variable: wakeNow, resumed and stop set flags under the
 * mutex and notify, and pause sleeps until a flag is set or its time is up. begin must clear an
 * earlier stop, or every pause would return at once.
 */
#include "driver/manager/refresher.hpp"

#include <algorithm>

namespace telvik::driver::manager {

void Refresher::begin() {
    std::lock_guard w(mutex_);
    stopRequested_ = false;
    wakeRequested_ = false;
}

void Refresher::watch(const platform::HotplugWatchFactory& hotplug, const platform::ResumeWatchFactory& resume) {
    if (hotplug) hotplug_ = hotplug([this] { wakeNow(); });
    if (resume) resume_ = resume([this] { resumed(); });
}

Refresher::Watches Refresher::stop() {
    {
        std::lock_guard w(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    return {std::move(hotplug_), std::move(resume_)};
}

void Refresher::wakeNow() {
    {
        std::lock_guard w(mutex_);
        wakeRequested_ = true;
    }
    wake_.notify_all();
}

void Refresher::resumed() {
    {
        std::lock_guard w(mutex_);
        wakeRequested_ = true;
        quickPasses_ = pace_.resumePasses;
    }
    wake_.notify_all();
}

void Refresher::pause(bool idle) {
    std::unique_lock w(mutex_);
    // Polling only stands in for notices that do not come; with nothing of ours attached, a
    // notice is the only news a pass could bring.
    auto pause = idle && pace_.idleInterval.count() > 0 ? std::max(pace_.refreshInterval, pace_.idleInterval)
                                                        : pace_.refreshInterval;
    // A pause uses up one quick pass even if woken early. With 20 passes at 100 ms, the quick
    // spell lasts about two seconds plus the passes' own time.
    if (quickPasses_ > 0) {
        --quickPasses_;
        pause = std::min(pause, pace_.resumePace);
    }
    // The flags are tested before sleeping, so a wake that came during the pass is not lost.
    wake_.wait_for(w, pause, [this] { return wakeRequested_ || stopRequested_; });
    wakeRequested_ = false;
}

}  // namespace telvik::driver::manager
