// The fault handler on Linux: uncaught exceptions and std::terminate, and the fatal signals
// (on an alternate stack, so a stack overflow is reported too). The report itself is
// panic.cpp's.
#include "app/panic.hpp"
#include "app/panic_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <climits>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/stack_trace.hpp"

namespace telvik::app {

namespace {

using platform::writeAll;

// Frames above the report's own that it leaves out: dump and panicDump (or the signal
// handler).
constexpr int kHandlerFrames = 2;

std::atomic<bool> gPanicking{false};
// Where the Debug file and its temporary go; set once at installation, before any fault can
// happen, so the dump itself never allocates.
char gFolderPath[PATH_MAX] = {};
char gDumpPath[PATH_MAX] = {};
char gTempPath[PATH_MAX] = {};

// A copy of the finished report on standard error, read back from the file so the stack is
// walked once.
void copyToStderr(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) writeAll(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
    ::close(fd);
}

// Kept out of line, as the report is: it leaves out their frames by count.
[[noreturn, gnu::noinline]] void dump(std::string_view reason, bool thrown);

void onTerminate() { panicDump(terminateReason()); }

// Async-signal-safe: fixed texts only. Not a sibling call, as panicDump.
[[gnu::optimize("no-optimize-sibling-calls")]] void onSignal(int sig) {
    const char* reason = sig == SIGSEGV ? "panic: fatal signal SIGSEGV"
                       : sig == SIGABRT ? "panic: fatal signal SIGABRT"
                       : sig == SIGFPE  ? "panic: fatal signal SIGFPE"
                       : sig == SIGBUS  ? "panic: fatal signal SIGBUS"
                       : sig == SIGILL  ? "panic: fatal signal SIGILL"
                                        : "panic: fatal signal";
    dump(reason, false);
}

bool copyPath(char (&to)[PATH_MAX], const std::filesystem::path& from) {
    const std::string s = from.string();
    if (s.size() >= sizeof to) return false;
    std::memcpy(to, s.c_str(), s.size() + 1);
    return true;
}

// `thrown`: an error is being handled (not to be asked inside a signal handler).
[[noreturn, gnu::noinline]] void dump(std::string_view reason, bool thrown) {
    // A second fault while dumping (or another thread faulting at once) ends at once.
    if (gPanicking.exchange(true)) ::_exit(1);
    // Only async-signal-safe calls from here on: this runs inside fault handlers.
    if (gDumpPath[0] != '\0') {
        // The data folder is made only now: a run that never faults (-help, a bad option)
        // leaves the disk as it found it.
        ::mkdir(gFolderPath, 0755);
        int fd = ::open(gTempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            detail::writeReport(fd, reason, thrown, kHandlerFrames);
            ::fsync(fd);
            ::close(fd);
            // Replaces an older report whole.
            if (::rename(gTempPath, gDumpPath) == 0) {
                copyToStderr(gDumpPath);
                ::_exit(1);
            }
            ::unlink(gTempPath);
        }
    }
    detail::writeReport(STDERR_FILENO, reason, thrown, kHandlerFrames);
    ::_exit(1);
}

}  // namespace

// Not a sibling call: the report leaves this frame out by count, so it must be there.
[[gnu::optimize("no-optimize-sibling-calls")]] void panicDump(std::string_view reason) {
    dump(reason, std::current_exception() != nullptr);
}

void installPanicHandlers(const std::optional<std::filesystem::path>& dumpFolder) {
    gFolderPath[0] = gDumpPath[0] = gTempPath[0] = '\0';
    if (dumpFolder) {
        // The temporary has the hidden name the data folder's listings skip.
        if (!copyPath(gFolderPath, *dumpFolder) || !copyPath(gDumpPath, *dumpFolder / "Debug") ||
            !copyPath(gTempPath, *dumpFolder / ".Debug.tmp0"))
            gDumpPath[0] = '\0';
    }
    platform::prepareStackTrace();
    std::set_terminate(onTerminate);
    // The handler runs on an alternate stack so a stack overflow can still be reported; it
    // walks at most kMaxReportFrames frames, so a fixed size is enough.
    static std::vector<char> altStack(256 * 1024);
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
