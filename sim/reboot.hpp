// How an emulated device leaves the bus when it restarts into its boot loader: it
// acknowledges first and restarts a moment later, so the host reads the acknowledgement.
#pragma once

#include <chrono>

#include "sim/firmware.hpp"

namespace telvik::sim {

// Detaches from the bus `delay` from now (at once for a zero delay or a bus that is not an
// emulated interface). The restart is kept by one clock for the whole process, which holds
// the interface only weakly: a test that drops it first leaves nothing to detach.
void leaveBusAfter(Bus& bus, std::chrono::milliseconds delay);

}  // namespace telvik::sim
