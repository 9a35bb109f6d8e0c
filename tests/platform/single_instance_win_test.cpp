// One instance per user and data folder on Windows: the first start serves a named pipe, a
// later one hands its arguments over and learns that it did.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"

namespace telvik::platform {
namespace {

TEST(SingleInstanceWindows, ALaterStartHandsItsArgumentsToTheFirst) {
    std::string error;
    const auto folder = runtimeFolder("telvik-test", error);
    ASSERT_TRUE(folder) << error;
    const std::string name = instanceName("telvik-test", *folder / std::to_string(::GetCurrentProcessId()));

    auto first = SingleInstance::acquire(*folder, name, {});
    ASSERT_TRUE(first.primary) << first.error;
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> received;
    first.primary->watch([&](std::vector<std::string> args) {
        std::lock_guard lock(mu);
        received.push_back(std::move(args));
        cv.notify_all();
    });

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
    {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return received.size() == starts.size(); });
        // Every argument arrives whole, an empty last one too (the length leads the list).
        EXPECT_EQ(received, starts);
    }

    // Once the first has closed, the next start is the first again.
    first.primary.reset();
    auto next = SingleInstance::acquire(*folder, name, {});
    EXPECT_TRUE(next.primary) << next.error;
}

TEST(SingleInstanceWindows, TheInstanceNameIgnoresLetterCaseOfTheFolder) {
    EXPECT_EQ(instanceName("telvik", "C:\\Users\\Ann\\AppData\\Roaming\\TELVIK"),
              instanceName("telvik", "c:\\users\\ann\\appdata\\roaming\\telvik"));
    EXPECT_NE(instanceName("telvik", "C:\\one"), instanceName("telvik", "C:\\two"));
}

}  // namespace
}  // namespace telvik::platform
