// The last-resort fault handler: writes the faulting thread's stack to the file Debug in the
// data folder and ends the process with status 1.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace telvik::app {

// Installs panicDump for uncaught exceptions, std::terminate and the fatal signals
// (SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL) of every thread. The Debug file goes into
// `dumpFolder` (the data folder); without one the stack goes to standard error only.
void installPanicHandlers(const std::optional<std::filesystem::path>& dumpFolder);

// Never returns. `reason` heads the dump (an exception text or a signal name).
[[noreturn]] void panicDump(std::string_view reason = {});

}  // namespace telvik::app
