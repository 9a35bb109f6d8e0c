// How often a window reloads its page after the page's process ended. A process that cannot
// start at all (no display for its renderer, a broken install) would otherwise be restarted
// at once and forever, burning a core; a few quick reloads are allowed, then the window gives up.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace telvik::shell::desktop {

class ReloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReloadBudget(std::size_t limit = 3, std::chrono::seconds window = std::chrono::seconds(60))
        : limit_(limit), window_(window) {}

    // True when one more reload fits: fewer than `limit` reloads in the last `window`.
    bool take(Clock::time_point now = Clock::now()) {
        while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
        if (recent_.size() >= limit_) return false;
        recent_.push_back(now);
        return true;
    }

private:
    std::size_t limit_;
    Clock::duration window_;
    std::deque<Clock::time_point> recent_;
};

}  // namespace telvik::shell::desktop
