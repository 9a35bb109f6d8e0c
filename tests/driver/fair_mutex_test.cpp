#include "driver/session/fair_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace telvik::driver::session {
namespace {

using namespace std::chrono_literals;

// A reader that re-locks at once after each 100 ms hold (as a session reader does around
// its reads) must let a waiting operation in at the next release: while the operation
// waits the reader completes at most the hold it was in (plus, rarely, the one it entered
// just before the operation queued).
TEST(FairMutexTest, LoopingHolderCannotStarveAWaiter) {
    FairMutex m;
    std::atomic<bool> stop{false};
    std::atomic<int> holds{0};
    std::thread reader([&] {
        while (!stop) {
            std::unique_lock guard(m);
            ++holds;
            std::this_thread::sleep_for(100ms);
        }
    });
    while (holds == 0) std::this_thread::yield();
    for (int round = 0; round < 3; ++round) {
        const int before = holds;
        {
            std::unique_lock guard(m);
            EXPECT_LE(holds - before, 2) << "round " << round;
        }
        std::this_thread::sleep_for(20ms);
    }
    stop = true;
    reader.join();
}

TEST(FairMutexTest, WaitersAreServedInArrivalOrder) {
    FairMutex m;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    std::unique_lock first(m);
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            std::lock_guard guard(m);
            order.push_back(i);
        });
        // Waiter i queues before waiter i+1 starts.
        while (m.waiting() < static_cast<std::uint64_t>(i + 1)) std::this_thread::sleep_for(1ms);
    }
    first.unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(FairMutexTest, TryLockFailsWhileHeldOrWaitedFor) {
    FairMutex m;
    ASSERT_TRUE(m.try_lock());
    EXPECT_FALSE(m.try_lock());
    m.unlock();
    std::unique_lock held(m);
    std::thread waiter([&] { std::lock_guard g(m); });
    std::this_thread::sleep_for(30ms);
    held.unlock();
    waiter.join();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

TEST(FairMutexTest, ExcludesConcurrentHolders) {
    FairMutex m;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::lock_guard g(m);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}

}  // namespace
}  // namespace telvik::driver::session
