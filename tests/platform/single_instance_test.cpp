/*
 * Checks that of several starts with the same folder and name one becomes the running instance,
 * and that the others pass it their arguments through its socket and then stand back. The first
 * start must call watch() before a later one can be heard, and the name is free again once its
 * object is destroyed. Raw socket clients send frames that must be refused without ending the
 * service. All starts happen inside this one process, in a folder made for each test.
 */
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "tests/platform/handed_over.hpp"

namespace fs = std::filesystem;
using telvik::platform::HandedOver;
using telvik::platform::SingleInstance;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("telvik-instance-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Leaves the folder to its owner alone, whatever the umask gave it.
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
    // Only the owner may connect: the nine permission bits must be exactly read and write for the
    // user.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    HandedOver handedOver;
    first.primary->watch(handedOver.listener());

    auto second = SingleInstance::acquire(folder, "T", {"-k", "", "QuitApp"});
    EXPECT_FALSE(second.primary);
    EXPECT_TRUE(second.handedOver) << second.error;
    auto third = SingleInstance::acquire(folder, "T", {});
    EXPECT_TRUE(third.handedOver) << third.error;
    // The empty argument in the middle must survive, and a start without arguments still counts as
    // one, with an empty list.
    EXPECT_EQ(handedOver.received(), (std::vector<std::vector<std::string>>{{"-k", "", "QuitApp"}, {}}));

    // Another data folder is another instance.
    auto other = SingleInstance::acquire(folder, "U", {});
    EXPECT_TRUE(other.primary) << other.error;

    // Once the first has ended, the next start becomes the running instance.
    first.primary.reset();
    auto next = SingleInstance::acquire(folder, "T", {});
    EXPECT_TRUE(next.primary) << next.error;
}

// A local peer that sends a frame the first start cannot take gets no answer, and the next
// start still hands over.
TEST_F(SingleInstanceTest, AFrameItCannotTakeIsRefusedAndServingGoesOn) {
    auto first = SingleInstance::acquire(folder, "T", {});
    ASSERT_TRUE(first.primary) << first.error;
    HandedOver handedOver;
    first.primary->watch(handedOver.listener());

    // Each written whole and ended: the first must not wait for more, nor take what it got.
    for (const auto& notTaken : telvik::platform::framesNotTaken()) {
        const std::string& frame = notTaken.bytes;
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = first.primary->socketPath().string();
        // One byte more than the length copies the terminating null as well.
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // The server may close before all is sent; MSG_NOSIGNAL makes that a failed send instead
        // of a signal that ends the test program.
        ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
        ::shutdown(fd, SHUT_WR);
        char answer = 0;
        // 0 is an orderly close and -1 a reset, which can follow when the server closes with bytes
        // unread. Only a received byte counts as an answer.
        EXPECT_LE(::recv(fd, &answer, 1, 0), 0) << "answered " << int(answer);  // closed or reset
        ::close(fd);
    }

    auto later = SingleInstance::acquire(folder, "T", {"-k"});
    EXPECT_TRUE(later.handedOver) << later.error;
    // Just the later start's arguments: none of the refused frames reached the listener.
    EXPECT_EQ(handedOver.received(), (std::vector<std::vector<std::string>>{{"-k"}}));
}

TEST_F(SingleInstanceTest, RuntimeFolderIsPrivate) {
    std::string error;
    auto dir = telvik::platform::runtimeFolder("TELVIK-test", error);
    ASSERT_TRUE(dir) << error;
    struct stat st {};
    // lstat does not follow a link, so the owner and mode checked are those of the entry itself.
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The mask 077 keeps the bits of group and others, and all of them must be clear.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_NE(telvik::platform::instanceName("TELVIK", "/a"), telvik::platform::instanceName("TELVIK", "/b"));
}

}  // namespace
