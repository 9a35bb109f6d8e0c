/*
 * Draws progress under one mutex, with last_ as the percentage shown last, or -1 when there is
 * none.
 */
#include "ctl/progress.hpp"

#include <algorithm>

namespace telvik::ctl {

void Progress::update(long long percent) {
    percent = std::clamp(percent, 0LL, 100LL);
    std::lock_guard lock(mu_);
    if (percent == last_) return;
    last_ = percent;
    if (!terminal_) {
        out_ << label_ << " " << percent << "%\n" << std::flush;
        return;
    }
    // Rounds down: 37% of 40 cells gives 14 filled and 26 empty.
    const int filled = static_cast<int>(percent * width_ / 100);
    out_ << "\r" << label_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(width_ - filled), '-') << "] " << percent << "%" << std::flush;
}

void Progress::finish() {
    std::lock_guard lock(mu_);
    if (terminal_ && last_ >= 0) out_ << "\n" << std::flush;
    // Lets the next update draw even if it repeats the old percentage.
    last_ = -1;
}

}  // namespace telvik::ctl
