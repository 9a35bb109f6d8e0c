// The crash report of a build without debug information (this file is compiled without it):
// the functions are named from the symbol table. On Windows the system's symbol reader is
// shut down in each faulting child before it faults, so the names can only come from the
// program's own reading of its symbol table. And an error caught by a recovery point that
// ends the program reports the stack where it was raised, not only its message.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <dbghelp.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/panic.hpp"
#include "platform/data_folder.hpp"
#include "tests/app/panic_fixture.hpp"

using telvik::testing::Panic;

namespace {

#ifdef _WIN32
constexpr const char* kFaultReason = "panic: access violation";
#else
constexpr const char* kFaultReason = "SIGSEGV";
#endif

// Read at run time, so the compiler cannot see the fault coming and drop the store.
volatile std::uintptr_t gNowhere = 0;

[[gnu::noinline]] void faultsWithoutDebugInfo() {
    *reinterpret_cast<volatile int*>(gNowhere) = 1;
    asm volatile("");  // not a tail call: this frame stays on the stack
}

[[gnu::noinline]] void throwsWithoutDebugInfo() {
    asm volatile("");
    throw std::runtime_error("the device answered nonsense");
}

// A task's recovery point, as the device manager's and the music lighting's are: whatever
// the task throws ends the program through the crash handler, from inside the handler. (No
// empty asm statement after the handler: with one, MinGW's GCC 12 leaves the call out of the
// handler's range and the error is never caught.)
[[gnu::noinline]] void recoveryPoint(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        telvik::app::panicDump("panic: device manager task failed");
    }
}

void install() {
    telvik::app::installPanicHandlers(telvik::platform::dataFolder());
#ifdef _WIN32
    // The system's symbol reader ends its session; one still answering ends the child with
    // 3 instead of the report's 1, which fails the test.
    ::SymCleanup(::GetCurrentProcess());
    alignas(SYMBOL_INFO) char space[sizeof(SYMBOL_INFO) + 256] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(space);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 255;
    DWORD64 offset = 0;
    if (::SymFromAddr(::GetCurrentProcess(), reinterpret_cast<DWORD64>(&throwsWithoutDebugInfo), &offset, symbol))
        std::_Exit(3);
#endif
}

}  // namespace

TEST_F(Panic, WithoutDebugInformationTheSymbolTableNamesTheFunctions) {
    // Each fault on a thread of its own, as a task's would be (on Windows the test's own
    // thread is guarded by the test framework's handler).
    struct Case {
        const char* what;
        std::function<void()> fault;
        const char* reason;
        const char* function;
    } cases[] = {
        {"fault", faultsWithoutDebugInfo, kFaultReason, "faultsWithoutDebugInfo"},
        {"uncaught error", throwsWithoutDebugInfo, "the device answered nonsense", "throwsWithoutDebugInfo"},
        {"error caught by a recovery point", [] { recoveryPoint(throwsWithoutDebugInfo); },
         "device manager task failed", "throwsWithoutDebugInfo"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                install();
                std::thread(c.fault).join();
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
            install();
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
