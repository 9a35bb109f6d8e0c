/*
 * Tests that one process per folder and name becomes the running instance and that later starts
 * pass their arguments to it. Each test gets a fresh folder, in which acquire either yields a
 * primary or reports a handover. The primary's watch callback collects the arguments under a
 * mutex, and the test waits on a condition variable until they have arrived. The private runtime
 * folder and the instance names are tested separately.
 */
#include "platform/single_instance.hpp"

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using telvik::platform::SingleInstance;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("telvik-instance-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsArgumentsToTheFirst) {
    auto first = SingleInstance::acquire(folder, "T", {});
    ASSERT_TRUE(first.primary) << first.error;
    struct stat st {};
    ASSERT_EQ(::stat(first.primary->socketPath().c_str(), &st), 0);
    // Only the owner may read or write the socket, so other users cannot connect to it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> seen;
    first.primary->watch([&](std::vector<std::string> args) {
        std::lock_guard lock(mu);
        seen.push_back(std::move(args));
        cv.notify_all();
    });

    // The empty argument in the middle must arrive as an element of its own and not be dropped.
    auto second = SingleInstance::acquire(folder, "T", {"-k", "", "QuitApp"});
    EXPECT_FALSE(second.primary);
    EXPECT_TRUE(second.handedOver) << second.error;
    // A start without arguments is handed over too, and arrives as an empty list.
    auto third = SingleInstance::acquire(folder, "T", {});
    EXPECT_TRUE(third.handedOver) << third.error;
    {
        std::unique_lock lock(mu);
        // Handover and callback need not finish together, so both entries are awaited, for at most
        // five seconds.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() == 2; }));
        EXPECT_EQ(seen[0], (std::vector<std::string>{"-k", "", "QuitApp"}));
        EXPECT_TRUE(seen[1].empty());
    }

    // Another data folder is another instance.
    auto other = SingleInstance::acquire(folder, "U", {});
    EXPECT_TRUE(other.primary) << other.error;

    // Once the first has ended, the next start becomes the running instance.
    first.primary.reset();
    auto next = SingleInstance::acquire(folder, "T", {});
    EXPECT_TRUE(next.primary) << next.error;
}

TEST_F(SingleInstanceTest, RuntimeFolderIsPrivate) {
    std::string error;
    auto dir = telvik::platform::runtimeFolder("TELVIK-test", error);
    ASSERT_TRUE(dir) << error;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link would not be judged by its target.
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Mask 077 covers every group and other permission bit.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_NE(telvik::platform::instanceName("TELVIK", "/a"), telvik::platform::instanceName("TELVIK", "/b"));
}

}  // namespace
