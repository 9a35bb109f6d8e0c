#include "runtime/task_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

namespace telvik::runtime {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& cond) {
    for (int i = 0; i < 500; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(TaskRunnerTest, LongTaskDoesNotDelayTheNext) {
    TaskRunner runner;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> second;
    ASSERT_TRUE(runner.run([released] { released.wait(); }));
    ASSERT_TRUE(runner.run([&] { second.set_value(); }));
    EXPECT_EQ(second.get_future().wait_for(5s), std::future_status::ready);
    release.set_value();
}

TEST(TaskRunnerTest, IdleThreadIsReused) {
    TaskRunner runner;
    for (int i = 0; i < 5; ++i) {
        std::promise<void> done;
        ASSERT_TRUE(runner.run([&] { done.set_value(); }));
        done.get_future().wait();
        ASSERT_TRUE(eventually([&] { return runner.idleCount() == 1; }));
    }
    EXPECT_EQ(runner.threadCount(), 1u);
}

TEST(TaskRunnerTest, ShutdownWaitsForRunningTasksAndRefusesNewOnes) {
    TaskRunner runner;
    std::atomic<int> finished{0};
    for (int i = 0; i < 3; ++i)
        runner.run([&] {
            std::this_thread::sleep_for(100ms);
            ++finished;
        });
    runner.shutdown();
    EXPECT_EQ(finished, 3);
    EXPECT_FALSE(runner.run([] {}));
    EXPECT_EQ(runner.threadCount(), 0u);
}

TEST(TaskRunnerTest, IdleThreadsRetire) {
    TaskRunner runner(50ms);
    std::promise<void> done;
    runner.run([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_TRUE(eventually([&] { return runner.threadCount() == 0; }));
    // A retired runner still starts tasks.
    std::promise<void> again;
    runner.run([&] { again.set_value(); });
    EXPECT_EQ(again.get_future().wait_for(5s), std::future_status::ready);
}

TEST(TaskRunnerTest, TasksMayStartTasks) {
    TaskRunner runner;
    std::promise<void> inner;
    runner.run([&] { runner.run([&] { inner.set_value(); }); });
    EXPECT_EQ(inner.get_future().wait_for(5s), std::future_status::ready);
}

TEST(TaskRunnerTest, BeyondTheLimitTasksWaitForAFreeWorker) {
    TaskRunner::Options options;
    options.taskLimit = 3;
    TaskRunner runner(options);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished{0};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(runner.run([&, released] {
            released.wait();
            ++finished;
        }));
    // Three workers take three tasks; seven wait.
    EXPECT_TRUE(eventually([&] { return runner.queuedCount() == 7u; }));
    EXPECT_EQ(runner.threadCount(), 3u);
    release.set_value();
    runner.shutdown();
    EXPECT_EQ(finished, 10);
}

TEST(TaskRunnerTest, ARefusedThreadLeavesTheTaskQueuedForARunningWorker) {
    std::atomic<int> refusals{0};
    TaskRunner::Options options;
    options.startThread = [&](std::function<void()> body) {
        // The system gives one thread, then refuses.
        if (refusals.fetch_add(1) > 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    TaskRunner runner(options);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> second;
    ASSERT_TRUE(runner.run([released] { released.wait(); }));
    ASSERT_TRUE(runner.run([&] { second.set_value(); }));  // refused a thread: waits
    EXPECT_TRUE(eventually([&] { return runner.queuedCount() == 1u; }));
    EXPECT_EQ(runner.threadCount(), 1u);
    release.set_value();  // the running worker comes free and takes it
    EXPECT_EQ(second.get_future().wait_for(5s), std::future_status::ready);
}

TEST(TaskRunnerTest, AWorkerStillStartingIsNotStartedTwice) {
    // After the first, threads begin only when the gate opens (a loaded machine starts
    // threads slowly).
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> started{0};
    TaskRunner::Options options;
    options.startThread = [&](std::function<void()> body) {
        if (started.fetch_add(1) == 0) return std::thread(std::move(body));
        return std::thread([opened, body = std::move(body)] {
            opened.wait();
            body();
        });
    };
    TaskRunner runner(options);
    std::promise<void> releaseB, releaseA, bRuns, aRuns, cDone;
    std::shared_future<void> bReleased = releaseB.get_future().share(), aReleased = releaseA.get_future().share();
    ASSERT_TRUE(runner.run([&, bReleased] {
        bRuns.set_value();
        bReleased.wait();
    }));
    bRuns.get_future().wait();
    ASSERT_TRUE(runner.run([&, aReleased] {  // a second worker starts for it, held at the gate
        aRuns.set_value();
        aReleased.wait();
    }));
    releaseB.set_value();  // the first worker comes free and takes A before the second begins
    ASSERT_EQ(aRuns.get_future().wait_for(5s), std::future_status::ready);
    // C has a worker on its way: the one still at the gate.
    ASSERT_TRUE(runner.run([&] { cDone.set_value(); }));
    EXPECT_EQ(started.load(), 2);
    gate.set_value();
    EXPECT_EQ(cDone.get_future().wait_for(5s), std::future_status::ready);
    releaseA.set_value();
}

TEST(TaskRunnerTest, WithEveryThreadRefusedShutdownStillRunsTheQueue) {
    TaskRunner::Options options;
    options.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    TaskRunner runner(options);
    int ran = 0;
    ASSERT_TRUE(runner.run([&] { ++ran; }));
    EXPECT_EQ(runner.threadCount(), 0u);
    runner.shutdown();
    EXPECT_EQ(ran, 1);
}

// The device manager and the music lighting run their tasks on the program's workers: a
// runner that shares another's starts no thread, and its shutdown waits for its own tasks,
// not for the others' long ones, nor stops the runner it shares.
TEST(TaskRunnerTest, ASharingRunnerUsesTheOthersWorkersAndWaitsOnlyForItsOwnTasks) {
    TaskRunner program;
    std::promise<void> releaseLong;
    std::shared_future<void> longReleased = releaseLong.get_future().share();
    std::atomic<bool> longDone{false};
    ASSERT_TRUE(program.run([&] {
        longReleased.wait();
        longDone = true;
    }));

    std::atomic<int> ownStarts{0};
    TaskRunner::Options o;
    o.share = &program;
    o.startThread = [&](std::function<void()> body) {
        ++ownStarts;
        return std::thread(std::move(body));
    };
    auto shared = std::make_unique<TaskRunner>(o);
    std::promise<void> releaseOwn;
    std::shared_future<void> ownReleased = releaseOwn.get_future().share();
    std::atomic<bool> ownDone{false};
    std::atomic<std::thread::id> ranOn{};
    ASSERT_TRUE(shared->run([&] {
        ranOn = std::this_thread::get_id();
        ownReleased.wait();
        ownDone = true;
    }));
    ASSERT_TRUE(eventually([&] { return ranOn.load() != std::thread::id{}; }));
    EXPECT_EQ(program.threadCount(), 2u);
    EXPECT_EQ(shared->threadCount(), 2u);  // the workers it shares

    // Its shutdown waits for its own task...
    auto stopped = std::async(std::launch::async, [&] {
        shared->shutdown();
        return ownDone.load();
    });
    releaseOwn.set_value();
    EXPECT_TRUE(stopped.get()) << "shutdown returned before its task ended";
    // ... but not for the program's long one, and it leaves the program's runner running.
    EXPECT_FALSE(longDone);
    EXPECT_FALSE(shared->run([] {}));
    std::promise<void> after;
    ASSERT_TRUE(program.run([&] { after.set_value(); }));
    EXPECT_EQ(after.get_future().wait_for(5s), std::future_status::ready);
    shared.reset();
    releaseLong.set_value();
    program.shutdown();
    EXPECT_TRUE(longDone);
    EXPECT_EQ(ownStarts, 0);
}

}  // namespace
}  // namespace telvik::runtime
