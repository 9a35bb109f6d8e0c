// The crash report of a build without debug information (this file is compiled without it):
// the functions are named from the symbol table. And an error caught by a recovery point
// that ends the program reports the stack where it was raised, not only its message.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/panic.hpp"
#include "platform/data_folder.hpp"
#include "tests/app/panic_fixture.hpp"

using telvik::testing::Panic;

namespace {

[[gnu::noinline]] void faultsWithoutDebugInfo() {
    std::raise(SIGSEGV);
    asm volatile("");  // not a tail call: this frame stays on the stack
}

[[gnu::noinline]] void throwsWithoutDebugInfo() {
    asm volatile("");
    throw std::runtime_error("the device answered nonsense");
}

// A task's recovery point, as the device manager's and the music lighting's are: whatever
// the task throws ends the program through the crash handler, from inside the handler.
[[gnu::noinline]] void recoveryPoint(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        telvik::app::panicDump("panic: device manager task failed");
    }
    asm volatile("");
}

}  // namespace

TEST_F(Panic, WithoutDebugInformationTheSymbolTableNamesTheFunctions) {
    struct Case {
        const char* what;
        std::function<void()> fault;
        const char* reason;
        const char* function;
    } cases[] = {
        {"fatal signal", [] { faultsWithoutDebugInfo(); }, "SIGSEGV", "faultsWithoutDebugInfo"},
        {"uncaught error", [] { std::thread(throwsWithoutDebugInfo).join(); }, "the device answered nonsense",
         "throwsWithoutDebugInfo"},
        {"error caught by a recovery point", [] { std::thread([] { recoveryPoint(throwsWithoutDebugInfo); }).join(); },
         "device manager task failed", "throwsWithoutDebugInfo"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                telvik::app::installPanicHandlers(telvik::platform::dataFolder());
                c.fault();
            },
            ::testing::ExitedWithCode(1), "")
            << c.what;
        const std::string text = dump();
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << "\n" << text;
        EXPECT_NE(text.find(c.function), std::string::npos) << c.what << "\n" << text;
    }
}

TEST_F(Panic, AnErrorCaughtByARecoveryPointReportsWhereItWasRaisedAndWhereItWasHandled) {
    EXPECT_EXIT(
        {
            telvik::app::installPanicHandlers(telvik::platform::dataFolder());
            std::thread([] { recoveryPoint(throwsWithoutDebugInfo); }).join();
        },
        ::testing::ExitedWithCode(1), "");
    const std::string text = dump();
    const auto raised = text.find("raised at:"), handled = text.find("handled at:");
    ASSERT_NE(raised, std::string::npos) << text;
    ASSERT_NE(handled, std::string::npos) << text;
    // The throwing function is on the stack it was raised on; the recovery point on both.
    const auto thrower = text.find("throwsWithoutDebugInfo", raised);
    EXPECT_LT(thrower, handled) << text;
    EXPECT_NE(text.find("recoveryPoint", handled), std::string::npos) << text;
}
