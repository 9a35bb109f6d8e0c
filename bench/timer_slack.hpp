// Emulated answers are held back with timed waits; Linux lets such waits overshoot by the
// thread's timer slack (50 us by default), which real USB answers (interrupt-driven) do not
// pay. Latency benchmarks measure their waits without it.
#pragma once

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace telvik::bench {

inline void tightTimers() {
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace telvik::bench
