// The fault handler on Windows: uncaught exceptions and std::terminate, abort(), and every
// structured exception no one handles (access violations, stack overflow, illegal
// instructions, division by zero). The report is written with the C runtime's unbuffered
// file calls into fixed buffers, then moved over the Debug file whole. The report itself is
// panic.cpp's.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "app/panic.hpp"
#include "app/panic_report.hpp"
#include "platform/stack_trace.hpp"

namespace telvik::app {

namespace {

// Kept out of line, as the report is: it leaves out their frames by count.
[[noreturn, gnu::noinline]] void dump(std::string_view reason, bool thrown);

constexpr std::size_t kMaxPath = 32768;

std::atomic<bool> gPanicking{false};
wchar_t gFolderPath[kMaxPath] = {};
wchar_t gDumpPath[kMaxPath] = {};
wchar_t gTempPath[kMaxPath] = {};
constexpr int kStderr = 2;

using platform::writeAll;

// Frames above the report's own that it leaves out: dump and panicDump (or the handler that
// called dump).
constexpr int kHandlerFrames = 2;

void copyToStderr(const wchar_t* path) {
    int fd = ::_wopen(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return;
    char buffer[4096];
    int n;
    while ((n = ::_read(fd, buffer, sizeof buffer)) > 0) writeAll(kStderr, buffer, static_cast<std::size_t>(n));
    ::_close(fd);
}

void onTerminate() { panicDump(terminateReason()); }

[[gnu::optimize("no-optimize-sibling-calls")]] void onAbort(int) { dump("panic: fatal signal SIGABRT", false); }

const char* exceptionName(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "panic: access violation";
        case EXCEPTION_STACK_OVERFLOW: return "panic: stack overflow";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "panic: illegal instruction";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "panic: integer division by zero";
        case EXCEPTION_IN_PAGE_ERROR: return "panic: page fault";
        case EXCEPTION_DATATYPE_MISALIGNMENT: return "panic: misaligned access";
        default: return "panic: fatal exception";
    }
}

[[gnu::optimize("no-optimize-sibling-calls")]] LONG WINAPI onUnhandled(EXCEPTION_POINTERS* info) {
    dump(exceptionName(info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0), false);
}

bool copyPath(wchar_t (&to)[kMaxPath], const std::filesystem::path& from) {
    const std::wstring& s = from.native();
    if (s.size() >= kMaxPath) return false;
    std::memcpy(to, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
    return true;
}

// `thrown`: an error is being handled (not to be asked inside an exception filter).
[[noreturn, gnu::noinline]] void dump(std::string_view reason, bool thrown) {
    if (gPanicking.exchange(true)) ::_exit(1);
    if (gDumpPath[0] != L'\0') {
        // The data folder is made only now: a run that never faults (-help, a bad option)
        // leaves the disk as it found it.
        ::CreateDirectoryW(gFolderPath, nullptr);
        int fd = ::_wopen(gTempPath, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            detail::writeReport(fd, reason, thrown, kHandlerFrames);
            ::_commit(fd);
            ::_close(fd);
            // Replaces an older report whole.
            if (::MoveFileExW(gTempPath, gDumpPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                copyToStderr(gDumpPath);
                ::_exit(1);
            }
            ::DeleteFileW(gTempPath);
        }
    }
    detail::writeReport(kStderr, reason, thrown, kHandlerFrames);
    ::_exit(1);
}

}  // namespace

// Not a sibling call: the report leaves this frame out by count, so it must be there.
[[gnu::optimize("no-optimize-sibling-calls")]] void panicDump(std::string_view reason) {
    dump(reason, std::current_exception() != nullptr);
}

void installPanicHandlers(const std::optional<std::filesystem::path>& dumpFolder) {
    gFolderPath[0] = gDumpPath[0] = gTempPath[0] = L'\0';
    if (dumpFolder) {
        // The temporary has the hidden name the data folder's listings skip.
        if (!copyPath(gFolderPath, *dumpFolder) || !copyPath(gDumpPath, *dumpFolder / "Debug") ||
            !copyPath(gTempPath, *dumpFolder / ".Debug.tmp0"))
            gDumpPath[0] = L'\0';
    }
    platform::prepareStackTrace();
    std::set_terminate(onTerminate);
    std::signal(SIGABRT, onAbort);
    // Room on the faulting thread's stack for the report after a stack overflow.
    ULONG guarantee = 64 * 1024;
    ::SetThreadStackGuarantee(&guarantee);
    // No error box: the report is the answer, and an unattended program must not wait.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(onUnhandled);
}

}  // namespace telvik::app
