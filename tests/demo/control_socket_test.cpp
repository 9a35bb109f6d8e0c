// The control channel's socket in the running program: connection after connection, and more
// at once than it serves, leave the program answering.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "demo/control_channel.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/program.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace telvik::testing;
using Json = nlohmann::json;

namespace {

// A connection to the channel, closed when it goes; -1 when it was not accepted by connect().
int connectTo(const fs::path& socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class ControlSocket : public ::testing::Test {
protected:
    void SetUp() override {
        appdata = fs::temp_directory_path() / ("telvik-control-" + std::to_string(::getpid()));
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        socket = appdata / "control.sock";
        program = std::make_unique<ProgramRun>(appdata);
        ASSERT_TRUE(program->start({"-demo", "-s", "-shell", "browser", "-control", socket.string()}));
    }
    void TearDown() override {
        if (program) EXPECT_NE(program->kill(SIGTERM), -1) << "the program did not end on SIGTERM";
        program.reset();
        fs::remove_all(appdata);
    }
    bool answers() {
        const Json list = control(socket, {{"cmd", "list"}});
        const Json devices = program->ask("GetDeviceList", nullptr, 30s);
        return list.is_object() && list.value("ok", false) && devices.is_object() && devices["payload"].is_object();
    }

    fs::path appdata, socket;
    std::unique_ptr<ProgramRun> program;
};

TEST_F(ControlSocket, FiftyThousandConnectionsInARowLeaveTheProgramAnswering) {
    for (int i = 0; i < 50000; ++i) {
        int fd = connectTo(socket);
        ASSERT_GE(fd, 0) << "connection " << i << " refused";
        // Every thousandth asks something and waits for the answer; the others leave at once.
        if (i % 1000 == 0) {
            const std::string line = "{\"cmd\":\"list\"}\n";
            ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            char c = 0;
            std::string reply;
            while (::read(fd, &c, 1) == 1 && c != '\n') reply.push_back(c);
            ASSERT_EQ(Json::parse(reply, nullptr, false).value("ok", false), true) << "connection " << i << ": " << reply;
        }
        ::close(fd);
    }
    ASSERT_TRUE(answers());
    // The workers of the connections that ended are gone with them.
    EXPECT_LT(processFigures(program->pid()).threads, 100);
}

// One request on an open connection and its reply line ("" when the connection closed).
std::string request(int fd) {
    const std::string line = "{\"cmd\":\"list\"}\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return {};
    char c = 0;
    std::string reply;
    while (::read(fd, &c, 1) == 1 && c != '\n') reply.push_back(c);
    return reply;
}

TEST_F(ControlSocket, ConnectionsBeyondThoseServedAtOnceWaitForOneToEnd) {
    // Held open, each by a worker of its own, and a few more that wait in the backlog.
    constexpr std::size_t kLimit = telvik::demo::DemoControl::kMaxConnections;
    std::vector<int> held;
    for (std::size_t i = 0; i < kLimit + 4; ++i) {
        int fd = connectTo(socket);
        ASSERT_GE(fd, 0);
        held.push_back(fd);
    }
    EXPECT_EQ(Json::parse(request(held[0]), nullptr, false).value("ok", false), true);
    EXPECT_EQ(Json::parse(request(held[kLimit - 1]), nullptr, false).value("ok", false), true);
    // Each that ends makes room for one that waited.
    for (std::size_t i = 0; i < 4; ++i) {
        ::close(held[i]);
        const std::string reply = request(held[kLimit + i]);
        EXPECT_EQ(Json::parse(reply, nullptr, false).value("ok", false), true) << "waiting connection " << i << ": " << reply;
    }
    for (std::size_t i = 4; i < held.size(); ++i) ::close(held[i]);
    EXPECT_TRUE(answers());
}

}  // namespace
