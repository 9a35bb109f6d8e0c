// The crash report's text, the same on both systems (panic.cpp); each system's fault handler
// (panic_linux.cpp, panic_win.cpp) gives it the way to write.
#pragma once

#include <cstddef>
#include <string_view>

namespace telvik::app::detail {

// The reason line, then the stack: where a caught error was raised first when `thrown`,
// then the stack the handler runs on, skipping `skip` frames above this function's own
// (the handler's own). At most kMaxReportFrames frames in all.
void writeReport(int fd, std::string_view reason, bool thrown, int skip);

}  // namespace telvik::app::detail
