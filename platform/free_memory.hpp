// Handing freed heap memory back to the system after a burst of work, so that a quiet
// program does not keep the high-water mark of its busiest moment.
#pragma once

namespace telvik::platform {

// Returns the free pages of every heap arena to the system where the C library can
// (glibc); elsewhere it does nothing. Takes a moment: call it once a burst is over, not per
// request.
void releaseFreeMemory();

// Makes every thread allocate from the one main heap. The C library otherwise gives threads
// heaps of their own, whose free top it never hands back: after a burst of workers the
// program would keep megabytes it no longer uses. Call once at start, before threads start.
void shareOneHeap();

}  // namespace telvik::platform
