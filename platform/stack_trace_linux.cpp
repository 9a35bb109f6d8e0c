#include "platform/stack_trace.hpp"
#include "platform/trace_line.hpp"

#include <backtrace.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace telvik::platform {

namespace {

// libbacktrace reads the debug information with mmap and plain reads, and its state is made
// once at start: what it does inside a fault handler is async-signal-safe.
std::atomic<backtrace_state*> gState{nullptr};

struct Writer {
    int fd;
    int left;
    int number = 0;
};


// Missing debug information leaves frames without names; nothing to report beyond that.
void onError(void*, const char*, int) {}

// The symbol table's name for an address, as a fallback for a build without debug information.
struct Symbol {
    const char* name = nullptr;
    std::uintptr_t offset = 0;
};
void onSymbol(void* data, std::uintptr_t pc, const char* name, std::uintptr_t value, std::uintptr_t) {
    auto& s = *static_cast<Symbol*>(data);
    s.name = name;
    s.offset = name && pc >= value ? pc - value : 0;
}

int onFrame(void* data, std::uintptr_t pc, const char* file, int lineno, const char* function) {
    auto& w = *static_cast<Writer*>(data);
    if (w.left <= 0) return 1;  // a deep stack (an overflow) stops here
    TraceLine line;
    line.add("#");
    line.addNumber(static_cast<std::uintptr_t>(w.number++), 10);
    line.add(" 0x");
    line.addNumber(pc, 16);
    if (function) {
        line.add(" ");
        line.add(function);
    } else if (backtrace_state* state = gState.load()) {
        Symbol sym;
        backtrace_syminfo(state, pc, onSymbol, onError, &sym);
        if (sym.name) {
            line.add(" ");
            line.add(sym.name);
            line.add("+0x");
            line.addNumber(sym.offset, 16);
        }
    }
    if (file) {
        line.add(" at ");
        line.add(file);
        line.add(":");
        line.addNumber(static_cast<std::uintptr_t>(lineno > 0 ? lineno : 0), 10);
    }
    line.text[line.used++] = '\n';
    writeAll(w.fd, line.text, static_cast<std::size_t>(line.used));
    return --w.left <= 0 ? 1 : 0;
}

}  // namespace

void prepareStackTrace() {
    if (gState.load()) return;
    gState.store(backtrace_create_state(nullptr, /*threaded=*/1, onError, nullptr));
}

void writeStackTrace(int fd, int maxFrames, int skip) {
    backtrace_state* state = gState.load();
    if (!state || maxFrames <= 0) return;
    Writer w{fd, maxFrames};
    // +1: this function's own frame.
    backtrace_full(state, skip + 1, onFrame, onError, &w);
}

void writeStackTrace(int fd, const std::uintptr_t* pcs, int count) {
    backtrace_state* state = gState.load();
    if (!state) return;
    Writer w{fd, count};
    for (int i = 0; i < count && w.left > 0; ++i) {
        // A return address points after its call; one byte back is inside it, on its line.
        const std::uintptr_t pc = pcs[i] > 0 ? pcs[i] - 1 : 0;
        const int before = w.number;
        backtrace_pcinfo(state, pc, onFrame, onError, &w);
        if (w.number == before) onFrame(&w, pc, nullptr, 0, nullptr);  // not even a line: the address
    }
}

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace telvik::platform
