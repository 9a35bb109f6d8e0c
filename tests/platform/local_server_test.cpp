// The local server over the system's endpoint: what a client sends reaches the serving
// function and its answer comes back; with every worker busy a further client either waits
// or is closed at once; stop() cuts a client in the middle of its wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/line_reader.hpp"
#include "platform/local_server.hpp"
#include "tests/app/test_folder.hpp"
#include "tests/support/eventually.hpp"

namespace telvik::platform {
namespace {

using testing::eventually;

constexpr const char* kTag = "telvik-test";

// Answers each line with the line and "!", and counts the clients served at once.
class EchoServer {
public:
    std::string start(std::size_t limit, LocalServer::WhenFull whenFull) {
        return server.start({path(), kTag, limit, whenFull, [this](LocalConnection& c) {
                                 const int now = ++active;
                                 int seen = most.load();
                                 while (now > seen && !most.compare_exchange_weak(seen, now)) {
                                 }
                                 LineReader lines(c, 1024);
                                 for (std::string line; lines.next(line) == LineReader::Result::Line;)
                                     if (!c.sendAll(line + "!\n")) break;
                                 --active;
                             }});
    }
    std::filesystem::path path() const { return folder.path() / "endpoint"; }

    testing::TempFolder folder;
    std::atomic<int> active{0}, most{0};
    LocalServer server;
};

std::unique_ptr<LocalConnection> connect(const EchoServer& s) {
    std::string error;
    auto c = connectLocal(s.path(), kTag, error);
    EXPECT_TRUE(c) << error;
    return c;
}

// The answer to one line; empty when the connection ended instead.
std::string ask(LocalConnection& c, const std::string& line) {
    if (!c.sendAll(line + "\n")) return {};
    LineReader lines(c, 1024);
    std::string answer;
    return lines.next(answer) == LineReader::Result::Line ? answer : std::string();
}

TEST(LocalServer, ServesEachClientItsOwnAnswersAndRemovesThePathAtStop) {
    EchoServer s;
    ASSERT_EQ(s.start(4, LocalServer::WhenFull::Wait), "");
    EXPECT_TRUE(std::filesystem::exists(s.path()));
    auto a = connect(s), b = connect(s);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ask(*a, "one"), "one!");
    EXPECT_EQ(ask(*b, "two"), "two!");
    EXPECT_EQ(ask(*a, "three"), "three!");
    s.server.stop();
    EXPECT_FALSE(std::filesystem::exists(s.path()));
    std::string error;
    EXPECT_FALSE(connectLocal(s.path(), kTag, error)) << "nothing listens once stopped";
}

TEST(LocalServer, AClientBeyondTheLimitWaitsOrIsClosedAtOnce) {
    for (auto whenFull : {LocalServer::WhenFull::Wait, LocalServer::WhenFull::Refuse}) {
        SCOPED_TRACE(whenFull == LocalServer::WhenFull::Wait ? "wait" : "refuse");
        EchoServer s;
        ASSERT_EQ(s.start(1, whenFull), "");
        auto first = connect(s);
        ASSERT_TRUE(first);
        ASSERT_EQ(ask(*first, "first"), "first!");  // served: the one worker is busy
        auto second = connect(s);
        ASSERT_TRUE(second);
        if (whenFull == LocalServer::WhenFull::Refuse) {
            EXPECT_EQ(ask(*second, "second"), "") << "closed unanswered";
            EXPECT_EQ(ask(*first, "again"), "again!") << "the served client goes on";
        } else {
            ASSERT_TRUE(second->sendAll("second\n"));
            first.reset();  // its worker ends, and the waiting client is served
            LineReader lines(*second, 1024);
            std::string answer;
            ASSERT_EQ(lines.next(answer), LineReader::Result::Line);
            EXPECT_EQ(answer, "second!");
            EXPECT_EQ(s.most.load(), 1) << "never two clients at once";
        }
    }
}

TEST(LocalServer, StopCutsAClientThatWaitsForMore) {
    EchoServer s;
    ASSERT_EQ(s.start(4, LocalServer::WhenFull::Wait), "");
    auto c = connect(s);
    ASSERT_TRUE(c);
    ASSERT_EQ(ask(*c, "hello"), "hello!");
    ASSERT_TRUE(eventually([&] { return s.active.load() == 1; }));
    s.server.stop();  // returns only once the worker has ended
    EXPECT_EQ(s.active.load(), 0);
    char byte;
    EXPECT_EQ(c->receive(&byte, 1), 0u) << "the client sees the end";
    // The server starts again at the same path.
    ASSERT_EQ(s.start(4, LocalServer::WhenFull::Wait), "");
    auto again = connect(s);
    ASSERT_TRUE(again);
    EXPECT_EQ(ask(*again, "back"), "back!");
}

}  // namespace
}  // namespace telvik::platform
