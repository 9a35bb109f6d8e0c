// The last-resort fault handler: writes the faulting thread's stack to the file Debug in the
// data folder and ends the process with status 1. The report is bounded (a reason line and
// at most kMaxReportFrames frames of at most platform::kMaxTraceLine bytes), however deep
// the stack: a stack overflow leaves a small file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace telvik::app {

inline constexpr int kMaxReportFrames = 64;
inline constexpr std::size_t kMaxReasonBytes = 1024;

// Installs panicDump for uncaught exceptions, std::terminate and the fatal signals
// (SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL) of every thread. The Debug file goes into
// `dumpFolder` (the data folder, made when a fault is dumped, not before); without one the
// stack goes to standard error only.
void installPanicHandlers(const std::optional<std::filesystem::path>& dumpFolder);

// The dump's first line when std::terminate runs: the uncaught exception's text, if any.
std::string terminateReason();

// Never returns. `reason` heads the dump (an exception text or a signal name).
[[noreturn]] void panicDump(std::string_view reason = {});

}  // namespace telvik::app
