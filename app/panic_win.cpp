// The fault handler on Windows: uncaught exceptions and std::terminate, abort(), and every
// structured exception no one handles (access violations, stack overflow, illegal
// instructions, division by zero). The report is written with the C runtime's unbuffered
// file calls into fixed buffers, then moved over the Debug file whole.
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
#include "platform/stack_trace.hpp"

namespace telvik::app {

namespace {

constexpr std::size_t kMaxPath = 32768;

std::atomic<bool> gPanicking{false};
wchar_t gDumpPath[kMaxPath] = {};
wchar_t gTempPath[kMaxPath] = {};
constexpr int kStderr = 2;

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        int w = ::_write(fd, p, static_cast<unsigned>(n));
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

void copyToStderr(const wchar_t* path) {
    int fd = ::_wopen(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return;
    char buffer[4096];
    int n;
    while ((n = ::_read(fd, buffer, sizeof buffer)) > 0) writeAll(kStderr, buffer, static_cast<std::size_t>(n));
    ::_close(fd);
}

void onTerminate() { panicDump(terminateReason()); }

void onAbort(int) { panicDump("panic: fatal signal SIGABRT"); }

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

LONG WINAPI onUnhandled(EXCEPTION_POINTERS* info) {
    panicDump(exceptionName(info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0));
}

bool copyPath(wchar_t (&to)[kMaxPath], const std::filesystem::path& from) {
    const std::wstring& s = from.native();
    if (s.size() >= kMaxPath) return false;
    std::memcpy(to, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
    return true;
}

}  // namespace

void panicDump(std::string_view reason) {
    if (gPanicking.exchange(true)) ::_exit(1);
    if (gDumpPath[0] != L'\0') {
        int fd = ::_wopen(gTempPath, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            writeReport(fd, reason);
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
    writeReport(kStderr, reason);
    ::_exit(1);
}

void installPanicHandlers(const std::optional<std::filesystem::path>& dumpFolder) {
    gDumpPath[0] = gTempPath[0] = L'\0';
    if (dumpFolder) {
        std::error_code ec;
        std::filesystem::create_directories(*dumpFolder, ec);
        if (!copyPath(gDumpPath, *dumpFolder / "Debug") || !copyPath(gTempPath, *dumpFolder / ".Debug.tmp0"))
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
