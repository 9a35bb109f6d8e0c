// Handing freed heap memory back to the system after a burst of work, so that a quiet
// program does not keep the high-water mark of its busiest moment.
#pragma once

namespace telvik::platform {

// Returns the free pages of every heap arena to the system where the C library can
// (glibc); elsewhere it does nothing. Takes a moment: call it once a burst is over, not per
// request.
void releaseFreeMemory();

// Caps the C library's heap arenas (glibc: one per contended thread by default, each
// keeping its own free pages) at a few, for a program whose threads mostly wait. Call at
// start-up, before any thread starts; elsewhere it does nothing.
void limitHeapArenas();

}  // namespace telvik::platform
