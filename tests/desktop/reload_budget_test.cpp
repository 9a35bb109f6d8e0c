#include "shell/desktop/reload_budget.hpp"

#include <gtest/gtest.h>

namespace telvik::shell::desktop {
namespace {

using namespace std::chrono_literals;

// A page process that ends again and again is reloaded a few times, then left; after a quiet
// minute a new end is reloaded again.
TEST(ReloadBudgetTest, AllowsAFewQuickReloadsThenGivesUpUntilTheWindowPasses) {
    ReloadBudget budget(3, 60s);
    const auto t0 = ReloadBudget::Clock::time_point{} + 1h;
    EXPECT_TRUE(budget.take(t0));
    EXPECT_TRUE(budget.take(t0 + 1s));
    EXPECT_TRUE(budget.take(t0 + 2s));
    EXPECT_FALSE(budget.take(t0 + 3s));
    EXPECT_FALSE(budget.take(t0 + 59s));
    EXPECT_TRUE(budget.take(t0 + 60s));  // the first reload has left the window
    EXPECT_FALSE(budget.take(t0 + 60s));
}

}  // namespace
}  // namespace telvik::shell::desktop
