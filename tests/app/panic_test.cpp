// The last-resort fault handler: a faulting child leaves its stack in Debug and exits 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/panic.hpp"
#include "tests/app/panic_fixture.hpp"
#include "platform/data_folder.hpp"
#include "platform/atomic_file.hpp"
#include "platform/stack_trace.hpp"

namespace fs = std::filesystem;
using telvik::testing::Panic;

namespace {

[[gnu::noinline]] void faultingFunction() {
    std::raise(SIGSEGV);
    asm volatile("");  // keeps the call from becoming a tail call, so this frame shows
}

// Recurses until the stack is gone; the frame's array keeps each call from being merged away.
[[gnu::noinline]] int overflowingFunction(int depth) {
    volatile char frame[256];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    return overflowingFunction(depth + 1) + frame[0];
}

[[gnu::noinline]] void throwingTask() {
    throw std::runtime_error("task failed badly");
}

}  // namespace

TEST_F(Panic, FatalSignalWritesTheStackAndExits1) {
    EXPECT_EXIT(
        {
            telvik::app::installPanicHandlers(telvik::platform::dataFolder());
            faultingFunction();
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = dump();
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("faultingFunction"), std::string::npos) << text;
}

TEST_F(Panic, UncaughtExceptionInAnotherThreadWritesTheStackAndExits1) {
    EXPECT_EXIT(
        {
            telvik::app::installPanicHandlers(telvik::platform::dataFolder());
            std::thread t(throwingTask);
            t.join();
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = dump();
    EXPECT_NE(text.find("task failed badly"), std::string::npos) << text;
    EXPECT_NE(text.find("throwingTask"), std::string::npos) << text;
}

TEST_F(Panic, AbortIsCaughtToo) {
    EXPECT_EXIT(
        {
            telvik::app::installPanicHandlers(telvik::platform::dataFolder());
            std::abort();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_NE(dump().find("SIGABRT"), std::string::npos);
}

TEST_F(Panic, StackOverflowLeavesABoundedReport) {
    EXPECT_EXIT(
        {
            telvik::app::installPanicHandlers(telvik::platform::dataFolder());
            overflowingFunction(0);
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = dump();
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("overflowingFunction"), std::string::npos) << text.substr(0, 2000);
    // A reason line and at most kMaxReportFrames frames of bounded length, however deep the
    // stack was.
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_LE(lines, 1 + telvik::app::kMaxReportFrames);
    EXPECT_GT(lines, 8);  // the trace was written, not just the reason
    EXPECT_LE(text.size(), telvik::app::kMaxReasonBytes + 1 +
                               telvik::app::kMaxReportFrames * std::size_t{telvik::platform::kMaxTraceLine});
    EXPECT_FALSE(fs::exists(root / "TELVIK" / ".Debug.tmp0"));
}
