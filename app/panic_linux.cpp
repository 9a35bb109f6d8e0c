#include "app/panic.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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

std::atomic<bool> gPanicking{false};
// Where the Debug file and its temporary go; set once at installation, before any fault can
// happen, so the dump itself never allocates.
char gDumpPath[PATH_MAX] = {};
char gTempPath[PATH_MAX] = {};

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void writeReport(int fd, std::string_view reason) {
    if (reason.size() > kMaxReasonBytes) reason = reason.substr(0, kMaxReasonBytes);
    writeAll(fd, reason.data(), reason.size());
    writeAll(fd, "\n", 1);
    // Skips this function and panicDump.
    platform::writeStackTrace(fd, kMaxReportFrames, 2);
}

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

void onTerminate() { panicDump(terminateReason()); }

// Async-signal-safe: fixed texts only.
void onSignal(int sig) {
    const char* reason = sig == SIGSEGV ? "panic: fatal signal SIGSEGV"
                       : sig == SIGABRT ? "panic: fatal signal SIGABRT"
                       : sig == SIGFPE  ? "panic: fatal signal SIGFPE"
                       : sig == SIGBUS  ? "panic: fatal signal SIGBUS"
                       : sig == SIGILL  ? "panic: fatal signal SIGILL"
                                        : "panic: fatal signal";
    panicDump(reason);
}

bool copyPath(char (&to)[PATH_MAX], const std::filesystem::path& from) {
    const std::string s = from.string();
    if (s.size() >= sizeof to) return false;
    std::memcpy(to, s.c_str(), s.size() + 1);
    return true;
}

}  // namespace

void panicDump(std::string_view reason) {
    // A second fault while dumping (or another thread faulting at once) ends at once.
    if (gPanicking.exchange(true)) ::_exit(1);
    // Only async-signal-safe calls from here on: this runs inside fault handlers.
    if (gDumpPath[0] != '\0') {
        int fd = ::open(gTempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writeReport(fd, reason);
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
    writeReport(STDERR_FILENO, reason);
    ::_exit(1);
}

void installPanicHandlers(const std::optional<std::filesystem::path>& dumpFolder) {
    gDumpPath[0] = gTempPath[0] = '\0';
    if (dumpFolder) {
        std::error_code ec;
        std::filesystem::create_directories(*dumpFolder, ec);
        // The temporary has the hidden name the data folder's listings skip.
        if (!copyPath(gDumpPath, *dumpFolder / "Debug") || !copyPath(gTempPath, *dumpFolder / ".Debug.tmp0"))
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
