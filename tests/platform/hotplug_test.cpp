#include "platform/hotplug.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace telvik::platform {
namespace {

// Without hardware no notice arrives; what matters is that the watch's thread starts and
// ends cleanly and never calls back after the watch is gone.
TEST(HotplugWatch, StartsAndStopsWithoutNotices) {
    std::atomic<int> calls{0};
    for (int i = 0; i < 3; ++i) {
        auto watch = watchHidInterfaces([&] { ++calls; });
        ASSERT_NE(watch, nullptr);
    }
    EXPECT_FALSE(noHotplugWatch()->active());
    EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace telvik::platform
