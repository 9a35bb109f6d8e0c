// One instance per user and data folder on Windows: the first start serves a named pipe, a
// later one hands its arguments over and learns that it did.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/single_instance.hpp"
#include "tests/platform/handed_over.hpp"

namespace telvik::platform {
namespace {

TEST(SingleInstanceWindows, ALaterStartHandsItsArgumentsToTheFirst) {
    std::string error;
    const auto folder = runtimeFolder("telvik-test", error);
    ASSERT_TRUE(folder) << error;
    const std::string name = instanceName("telvik-test", *folder / std::to_string(::GetCurrentProcessId()));

    auto first = SingleInstance::acquire(*folder, name, {});
    ASSERT_TRUE(first.primary) << first.error;
    HandedOver handedOver;
    first.primary->watch(handedOver.listener());

    const std::vector<std::vector<std::string>> starts = {
        {"-k"},
        {"-l", "zh", "with space", "quote\"d", ""},
        {},
    };
    for (const auto& args : starts) {
        auto later = SingleInstance::acquire(*folder, name, args);
        EXPECT_FALSE(later.primary);
        EXPECT_TRUE(later.handedOver) << later.error;
    }
    // Every argument arrives whole, an empty last one too (the length leads the list).
    EXPECT_EQ(handedOver.received(), starts);

    // Once the first has closed, the next start is the first again.
    first.primary.reset();
    auto next = SingleInstance::acquire(*folder, name, {});
    EXPECT_TRUE(next.primary) << next.error;
}

// A local peer that sends a frame the first start cannot take gets no answer, and the next
// start still hands over.
TEST(SingleInstanceWindows, AFrameItCannotTakeIsRefusedAndServingGoesOn) {
    std::string error;
    const auto folder = runtimeFolder("telvik-test", error);
    ASSERT_TRUE(folder) << error;
    const std::string name = instanceName("telvik-test", *folder / ("frames-" + std::to_string(::GetCurrentProcessId())));
    auto first = SingleInstance::acquire(*folder, name, {});
    ASSERT_TRUE(first.primary) << first.error;
    HandedOver handedOver;
    first.primary->watch(handedOver.listener());

    for (const auto& [frame, refusedAtOnce] : framesNotTaken()) {
        HANDLE pipe = INVALID_HANDLE_VALUE;
        while (pipe == INVALID_HANDLE_VALUE) {
            pipe = ::CreateFileW(first.primary->socketPath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
            // Until the first serves its pipe (again, after the last peer).
            if (pipe == INVALID_HANDLE_VALUE) {
                const DWORD err = ::GetLastError();
                ASSERT_TRUE(err == ERROR_PIPE_BUSY || err == ERROR_FILE_NOT_FOUND) << err;
                if (err == ERROR_PIPE_BUSY) ::WaitNamedPipeW(first.primary->socketPath().c_str(), NMPWAIT_WAIT_FOREVER);
                else ::Sleep(10);
            }
        }
        DWORD n = 0;
        ASSERT_TRUE(::WriteFile(pipe, frame.data(), static_cast<DWORD>(frame.size()), &n, nullptr));
        // A pipe has no half-close: the other frames wait for the peer to end.
        if (refusedAtOnce) {
            char answer = 0;
            EXPECT_FALSE(::ReadFile(pipe, &answer, 1, &n, nullptr) && n == 1) << "answered " << int(answer);
        }
        ::CloseHandle(pipe);
    }

    auto later = SingleInstance::acquire(*folder, name, {"-k"});
    EXPECT_TRUE(later.handedOver) << later.error;
    EXPECT_EQ(handedOver.received(), (std::vector<std::vector<std::string>>{{"-k"}}));
}

TEST(SingleInstanceWindows, TheInstanceNameIgnoresLetterCaseOfTheFolder) {
    EXPECT_EQ(instanceName("telvik", "C:\\Users\\Ann\\AppData\\Roaming\\TELVIK"),
              instanceName("telvik", "c:\\users\\ann\\appdata\\roaming\\telvik"));
    EXPECT_NE(instanceName("telvik", "C:\\one"), instanceName("telvik", "C:\\two"));
}

}  // namespace
}  // namespace telvik::platform
