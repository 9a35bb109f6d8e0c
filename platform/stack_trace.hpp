// The stack of the calling thread as text, for the crash report. Writing it does only
// async-signal-safe work (no allocation, no locks, no stdio), so a fault handler may call it,
// even on a small alternate stack after a stack overflow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvik::platform {

// The longest line a frame gets; a longer function or file name is cut.
inline constexpr int kMaxTraceLine = 512;

// Prepares the unwinder and the symbol reader. Call once at start, before any fault can
// happen; without it writeStackTrace writes nothing.
void prepareStackTrace();

// Writes all of `p` to `fd` with the system's unbuffered call; async-signal-safe.
void writeAll(int fd, const char* p, std::size_t n);

// Writes at most `maxFrames` frames of the calling thread's stack to `fd`, one a line:
// "#3 0x55d0c1 function at file.cpp:52". `skip` leaves out the innermost frames (the
// handler's own). A build without debug information names each function from the symbol
// table instead, with its offset and without a file: "#3 0x55d0c1 function+0x2c". On
// Windows the program's own functions are always named from their images' symbol tables
// (with the offset), followed by " at file:line" where the system's symbol reader can read
// the line.
void writeStackTrace(int fd, int maxFrames, int skip = 0);

// The same for a stack taken earlier, as return addresses, innermost first.
void writeStackTrace(int fd, const std::uintptr_t* pcs, int count);

// The stack of the calling thread where it last threw an error (its return addresses,
// innermost first; at most kMaxThrowFrames), taken as the error was raised, so that a fault
// handler that catches the error can still report where it came from. Zero frames when
// this thread has thrown none (or the system offers no way to take them).
inline constexpr int kMaxThrowFrames = 64;
int lastThrowSite(const std::uintptr_t*& pcs);

}  // namespace telvik::platform
