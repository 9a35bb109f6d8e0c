// The stack of the calling thread as text, for the crash report. Writing it does only
// async-signal-safe work (no allocation, no locks, no stdio), so a fault handler may call it,
// even on a small alternate stack after a stack overflow.
#pragma once

namespace telvik::platform {

// The longest line a frame gets; a longer function or file name is cut.
inline constexpr int kMaxTraceLine = 512;

// Prepares the unwinder and the symbol reader. Call once at start, before any fault can
// happen; without it writeStackTrace writes nothing.
void prepareStackTrace();

// Writes at most `maxFrames` frames of the calling thread's stack to `fd`, one a line:
// "#3 0x55d0c1 function at file.cpp:52". `skip` leaves out the innermost frames (the
// handler's own).
void writeStackTrace(int fd, int maxFrames, int skip = 0);

}  // namespace telvik::platform
