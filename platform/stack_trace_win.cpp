// The stack with the system's unwinder and symbol reader (dbghelp). The symbol handler is
// set up once at start; in the crash handler only fixed buffers are used, and the frames are
// written with the C runtime's unbuffered _write.
#include "platform/stack_trace.hpp"
#include "platform/trace_line.hpp"

#include <windows.h>

#include <dbghelp.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace telvik::platform {

namespace {

std::atomic<bool> gReady{false};
// dbghelp is single-threaded: two threads crashing at once take turns.
CRITICAL_SECTION gLock;

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        int w = ::_write(fd, p, static_cast<unsigned>(n));
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Names each of `n` return addresses, one a line, numbered from `first`.
void writeFrames(int fd, void* const* frames, int n, int first = 0) {
    alignas(SYMBOL_INFO) char symbolSpace[sizeof(SYMBOL_INFO) + 256];
    ::EnterCriticalSection(&gLock);
    HANDLE process = ::GetCurrentProcess();
    for (int i = 0; i < n; ++i) {
        const auto pc = reinterpret_cast<std::uintptr_t>(frames[i]);
        TraceLine line;
        line.add("#");
        line.addNumber(static_cast<std::uintptr_t>(first + i), 10);
        line.add(" 0x");
        line.addNumber(pc, 16);
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolSpace);
        std::memset(symbol, 0, sizeof(SYMBOL_INFO));
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 255;
        DWORD64 offset = 0;
        if (::SymFromAddr(process, pc, &offset, symbol)) {
            line.add(" ");
            line.add(symbol->Name, std::strlen(symbol->Name));
        }
        IMAGEHLP_LINE64 where{};
        where.SizeOfStruct = sizeof where;
        DWORD column = 0;
        if (::SymGetLineFromAddr64(process, pc, &column, &where) && where.FileName) {
            line.add(" at ");
            line.add(where.FileName);
            line.add(":");
            line.addNumber(where.LineNumber, 10);
        }
        line.text[line.used++] = '\n';
        writeAll(fd, line.text, static_cast<std::size_t>(line.used));
    }
    ::LeaveCriticalSection(&gLock);
}

}  // namespace

void prepareStackTrace() {
    if (gReady.load()) return;
    ::InitializeCriticalSection(&gLock);
    ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS);
    // The program's folder is searched for the symbols of its own modules.
    ::SymInitialize(::GetCurrentProcess(), nullptr, TRUE);
    gReady.store(true);
}

void writeStackTrace(int fd, int maxFrames, int skip) {
    if (!gReady.load() || maxFrames <= 0) return;
    constexpr int kMaxFrames = 62;  // the most RtlCaptureStackBackTrace takes on every system
    void* frames[kMaxFrames];
    // +1: this function's own frame.
    const int n = ::RtlCaptureStackBackTrace(static_cast<DWORD>(skip + 1),
                                             static_cast<DWORD>(maxFrames < kMaxFrames ? maxFrames : kMaxFrames),
                                             frames, nullptr);
    writeFrames(fd, frames, n);
}

void writeStackTrace(int fd, const std::uintptr_t* pcs, int count) {
    if (!gReady.load() || !pcs || count <= 0) return;
    constexpr int kChunk = 16;
    void* frames[kChunk];
    for (int done = 0; done < count;) {
        const int n = count - done < kChunk ? count - done : kChunk;
        for (int i = 0; i < n; ++i) frames[i] = reinterpret_cast<void*>(pcs[done + i]);
        writeFrames(fd, frames, n, done);
        done += n;
    }
}

}  // namespace telvik::platform
