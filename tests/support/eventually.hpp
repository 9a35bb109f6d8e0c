// Waiting for a condition that another thread brings about, for any test program. The bound
// only stops a hang; it never measures speed.
#pragma once

#include <chrono>
#include <thread>

namespace telvik::testing {

inline constexpr std::chrono::milliseconds kEventuallyBound{10000};

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds bound = kEventuallyBound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace telvik::testing
