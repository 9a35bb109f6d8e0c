// The stack with the system's unwinder. The functions of the program's own images are named
// from their symbol tables (image_symbols_win.hpp), which the system's symbol reader (dbghelp)
// cannot be relied on for: it reads no MinGW debug information on Windows itself. dbghelp
// adds the file and line where it can read them (Wine's reads MinGW's), and names the frames
// of the system's own libraries from their exports. Both are set up once at start; in the
// crash handler only fixed buffers are used, and the frames are written with the C runtime's
// unbuffered _write.
#include "platform/stack_trace.hpp"
#include "platform/image_symbols_win.hpp"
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


void addName(TraceLine& line, const char* name, std::uintptr_t offset) {
    line.add(" ");
    line.add(name);
    line.add("+0x");
    line.addNumber(offset, 16);
}

// Names each of `n` return addresses, one a line, numbered from `first`. False when the
// stack ended before them.
bool writeFrames(int fd, void* const* frames, int n, int first = 0) {
    alignas(SYMBOL_INFO) char symbolSpace[sizeof(SYMBOL_INFO) + 256];
    ::EnterCriticalSection(&gLock);
    HANDLE process = ::GetCurrentProcess();
    bool more = true;
    for (int i = 0; i < n; ++i) {
        const auto pc = reinterpret_cast<std::uintptr_t>(frames[i]);
        // Past a thread's first frame the walk may find no more return addresses.
        if (pc == 0) {
            more = false;
            break;
        }
        // A return address points after its call; one byte back is inside the calling
        // function (a call that ends a function would otherwise name the next one).
        const std::uintptr_t inside = pc - 1;
        TraceLine line;
        line.add("#");
        line.addNumber(static_cast<std::uintptr_t>(first + i), 10);
        line.add(" 0x");
        line.addNumber(pc, 16);
        if (const ImageSymbol own = imageSymbolAt(inside); own.name) {
            addName(line, own.name, own.offset + 1);
        } else {
            auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolSpace);
            std::memset(symbol, 0, sizeof(SYMBOL_INFO));
            symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
            symbol->MaxNameLen = 255;
            DWORD64 offset = 0;
            if (::SymFromAddr(process, inside, &offset, symbol)) addName(line, symbol->Name, offset + 1);
        }
        IMAGEHLP_LINE64 where{};
        where.SizeOfStruct = sizeof where;
        DWORD column = 0;
        if (::SymGetLineFromAddr64(process, inside, &column, &where) && where.FileName) {
            line.add(" at ");
            line.add(where.FileName);
            line.add(":");
            line.addNumber(where.LineNumber, 10);
        }
        line.text[line.used++] = '\n';
        writeAll(fd, line.text, static_cast<std::size_t>(line.used));
    }
    ::LeaveCriticalSection(&gLock);
    return more;
}

}  // namespace

void prepareStackTrace() {
    if (gReady.load()) return;
    ::InitializeCriticalSection(&gLock);
    // The program's own names, read before any fault can need them.
    addImageSymbols(::GetModuleHandleW(nullptr));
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
        if (!writeFrames(fd, frames, n, done)) return;
        done += n;
    }
}

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        int w = ::_write(fd, p, static_cast<unsigned>(n));
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace telvik::platform
