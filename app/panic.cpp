// The part of the fault handler both systems share (panic_linux.cpp, panic_win.cpp).
#include "app/panic.hpp"
#include "app/panic_report.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "platform/stack_trace.hpp"

namespace telvik::app {

std::string terminateReason() {
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            return std::string("panic: ") + e.what();
        } catch (...) {
            return "panic: unknown exception";
        }
    }
    return "panic: terminate called";
}

namespace detail {

using platform::writeAll;

namespace {

// Frames of the stack where a caught error was raised; the rest of the report's frames go
// to the stack the handler runs on.
constexpr int kMaxThrowReportFrames = kMaxReportFrames / 2;

}  // namespace

// Kept out of line and not a sibling call: the report leaves its frame out by count.
[[gnu::noinline, gnu::optimize("no-optimize-sibling-calls")]]
void writeReport(int fd, std::string_view reason, bool thrown, int skip) {
    if (reason.size() > kMaxReasonBytes) reason = reason.substr(0, kMaxReasonBytes);
    writeAll(fd, reason.data(), reason.size());
    writeAll(fd, "\n", 1);
    int frames = kMaxReportFrames;
    if (thrown) {
        // An error caught by a recovery point: the stack it unwound is gone from the
        // handler's, so the one taken where it was raised comes first.
        const std::uintptr_t* pcs = nullptr;
        const int n = std::min(platform::lastThrowSite(pcs), kMaxThrowReportFrames);
        if (n > 0) {
            static constexpr char kRaised[] = "raised at:\n";
            static constexpr char kHandled[] = "handled at:\n";
            writeAll(fd, kRaised, sizeof kRaised - 1);
            platform::writeStackTrace(fd, pcs, n);
            writeAll(fd, kHandled, sizeof kHandled - 1);
            frames -= n;
        }
    }
    // +1: this function's own frame.
    platform::writeStackTrace(fd, frames, skip + 1);
}

}  // namespace detail

}  // namespace telvik::app
