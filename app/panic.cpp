#include "app/panic.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/stack_trace.hpp"

namespace telvik::app {

namespace {

std::atomic<bool> gPanicking{false};
// Where the Debug file goes; set once at installation, before any fault can happen.
std::filesystem::path gDumpFolder;

void writeDump(std::string_view reason) {
    std::string text;
    if (!reason.empty()) {
        text.append(reason);
        text.push_back('\n');
    }
    text += platform::currentStackTrace();
    if (!gDumpFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(gDumpFolder, ec);
        platform::writeFileAtomic(gDumpFolder / "Debug", text, 0644);
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void onTerminate() {
    std::string reason = "panic: terminate called";
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            reason = std::string("panic: ") + e.what();
        } catch (...) {
            reason = "panic: unknown exception";
        }
    }
    panicDump(reason);
}

void onSignal(int sig) {
    const char* name = sig == SIGSEGV ? "SIGSEGV" : sig == SIGABRT ? "SIGABRT" : sig == SIGFPE ? "SIGFPE"
                     : sig == SIGBUS ? "SIGBUS" : sig == SIGILL ? "SIGILL" : "signal";
    panicDump(std::string("panic: fatal signal ") + name);
}

}  // namespace

void panicDump(std::string_view reason) {
    // A second fault while dumping (or another thread faulting at once) ends at once.
    if (gPanicking.exchange(true)) {
        ::_exit(1);
    }
    writeDump(reason);
    ::_exit(1);
}

void installPanicHandlers(const std::optional<std::filesystem::path>& dumpFolder) {
    gDumpFolder = dumpFolder.value_or(std::filesystem::path());
    std::set_terminate(onTerminate);
    // The handler runs on an alternate stack so a stack overflow can still be reported.
    static std::vector<char> altStack(1 << 16);
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) sigaction(sig, &sa, nullptr);
}

}  // namespace telvik::app
