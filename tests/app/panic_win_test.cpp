// The crash report on Windows names the functions on the stack from the program's own symbol
// table, with the system's symbol reader shut down: this file is compiled without debug
// information, and each faulting child ends dbghelp's session before it faults. An error
// caught by a recovery point reports the stack it was raised on and the one it was handled on.
#include <windows.h>

#include <dbghelp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/panic.hpp"
#include "platform/atomic_file.hpp"
#include "platform/data_folder.hpp"

namespace {

namespace fs = std::filesystem;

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

// A task's recovery point, as the device manager's is: whatever the task throws ends the
// program through the crash handler, from inside the handler. (No empty asm statement after
// the handler here: with one, MinGW's GCC 12 leaves the call out of the handler's range.)
[[gnu::noinline]] void recoveryPoint(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        telvik::app::panicDump("panic: device manager task failed");
    }
}

// Installs the handler, then ends the system symbol reader's session: what the report names
// can only come from the program's own table. A reader still answering ends the child with 3
// (not the report's 1), which fails the test.
void installWithoutTheSystemsSymbols() {
    telvik::app::installPanicHandlers(telvik::platform::dataFolder());
    ::SymCleanup(::GetCurrentProcess());
    alignas(SYMBOL_INFO) char space[sizeof(SYMBOL_INFO) + 256] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(space);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 255;
    DWORD64 offset = 0;
    if (::SymFromAddr(::GetCurrentProcess(), reinterpret_cast<DWORD64>(&throwsWithoutDebugInfo), &offset, symbol))
        ::_exit(3);
}

class PanicWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The death-test child re-runs this fixture: it must find the parent's folder.
        if (const char* inherited = std::getenv("TELVIK_PANIC_TEST_ROOT")) {
            root = inherited;
            return;
        }
        root = fs::temp_directory_path() / ("telvik-panic-" + std::to_string(::GetCurrentProcessId()));
        fs::remove_all(root);
        fs::create_directories(root / "TELVIK");
        // An older report is replaced.
        ASSERT_EQ(telvik::platform::writeFileAtomic(root / "TELVIK" / "Debug", "old"), "");
        if (const char* appdata = std::getenv("APPDATA")) appdata_ = appdata;
        ::_putenv_s("APPDATA", root.string().c_str());
        ::_putenv_s("TELVIK_PANIC_TEST_ROOT", root.string().c_str());
    }
    void TearDown() override {
        ::_putenv_s("APPDATA", appdata_.c_str());  // empty: removed, as it was
        ::_putenv_s("TELVIK_PANIC_TEST_ROOT", "");
        fs::remove_all(root);
    }
    std::string report() {
        std::string text;
        EXPECT_TRUE(telvik::platform::readFile(root / "TELVIK" / "Debug", text));
        return text;
    }
    fs::path root;

private:
    std::string appdata_;
};

TEST_F(PanicWindows, TheProgramsOwnSymbolTableNamesTheFunctions) {
    // Each fault on a thread of its own, as a task's would be (the test's own thread is
    // guarded by the test framework's handler).
    struct Case {
        const char* what;
        std::function<void()> fault;
        const char* reason;
        const char* function;
    } cases[] = {
        {"access violation", [] { faultsWithoutDebugInfo(); }, "panic: access violation", "faultsWithoutDebugInfo"},
        {"uncaught error", [] { throwsWithoutDebugInfo(); }, "the device answered nonsense", "throwsWithoutDebugInfo"},
        {"error caught by a recovery point", [] { recoveryPoint(throwsWithoutDebugInfo); },
         "device manager task failed", "throwsWithoutDebugInfo"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                installWithoutTheSystemsSymbols();
                std::thread(c.fault).join();
            },
            ::testing::ExitedWithCode(1), "")
            << c.what;
        const std::string text = report();
        EXPECT_EQ(text.rfind("panic: ", 0), 0u) << c.what << "\n" << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << "\n" << text;
        EXPECT_NE(text.find(c.function), std::string::npos) << c.what << "\n" << text;
    }
}

TEST_F(PanicWindows, AnErrorCaughtByARecoveryPointReportsWhereItWasRaisedAndWhereItWasHandled) {
    EXPECT_EXIT(
        {
            installWithoutTheSystemsSymbols();
            std::thread([] { recoveryPoint(throwsWithoutDebugInfo); }).join();
        },
        ::testing::ExitedWithCode(1), "");
    const std::string text = report();
    const auto raised = text.find("raised at:"), handled = text.find("handled at:");
    ASSERT_NE(raised, std::string::npos) << text;
    ASSERT_NE(handled, std::string::npos) << text;
    // The throwing function is on the stack it was raised on; the recovery point on both.
    const auto thrower = text.find("throwsWithoutDebugInfo", raised);
    EXPECT_LT(thrower, handled) << text;
    EXPECT_NE(text.find("recoveryPoint", handled), std::string::npos) << text;
}

}  // namespace
