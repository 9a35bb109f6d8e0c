// The browser shell end to end over loopback, with a recording message handler.
#include "shell/browser_shell.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.hpp"
#include "tests/support/ws_client.hpp"
#include "tests/support/held_tasks.hpp"

namespace fs = std::filesystem;
using namespace telvik;
using namespace telvik::testing;
using ::testing::HasSubstr;
using Json = nlohmann::json;

namespace {

// A page's connection seen on the wire: the frames exactly as the shell writes them, and
// frames of any kind written by hand (masked, as a browser writes them).
class WireClient {
public:
    // The defaults stand for a failed read: read() fills in opcode and payload only once a whole
    // frame has arrived, so a loop over frames must check for -1 or it would spin on empty
    // payloads.
    struct WireFrame {
        bool fin = false;
        bool masked = false;
        int opcode = -1;  // -1: the connection ended or nothing came in time
        std::string payload;
    };

    // connect() stores the socket before it can fail, so a refused connection or handshake is also
    // closed here.
    ~WireClient() {
        if (fd_ >= 0) ::close(fd_);
    }

    // `receiveBuffer`: the socket's receive buffer in bytes (0: the system's, which grows).
    bool connect(unsigned short port, const std::string& cookie, const std::string& origin, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The size goes in before connecting, because TCP settles its window scale in the
        // handshake. Setting it by hand also stops the kernel from growing the buffer.
        if (fd_ >= 0 && receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
        // The key is fixed and the accept value derived from it is not compared; the result rests
        // on the status line alone.
        const std::string request = "GET /__shell/ws?window=main HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nCookie: " + cookie +
                                    "\r\nOrigin: " + origin + "\r\n\r\n";
        if (!write(request)) return false;
        while (in_.find("\r\n\r\n") == std::string::npos)
            if (!fill()) return false;
        const bool upgraded = in_.rfind("HTTP/1.1 101", 0) == 0;
        // One recv can bring the end of the handshake together with the first frames. Just the
        // header is cut off, so read() starts exactly at a frame boundary and loses no early
        // event.
        in_.erase(0, in_.find("\r\n\r\n") + 4);
        return upgraded;
    }

    // A client's frame: final, masked.
    static std::string frame(int opcode, const std::string& payload) {
        // The top bit marks the frame as final and the low four bits hold the opcode: text (1)
        // gives 0x81, close (8) 0x88 and ping (9) 0x89.
        std::string f(1, static_cast<char>(0x80 | opcode));
        const std::size_t n = payload.size();
        // The length takes the shortest of three forms, high byte first. 125 fits in the second
        // byte itself; 300 becomes the marker 126, then 0x01 0x2C; 70000 becomes the marker 127,
        // then eight bytes ending in 01 11 70.
        if (n < 126) {
            f += static_cast<char>(0x80 | n);
        } else if (n <= 0xFFFF) {
            f += static_cast<char>(0x80 | 126);
            f += static_cast<char>(n >> 8);
            f += static_cast<char>(n & 0xFF);
        } else {
            f += static_cast<char>(0x80 | 127);
            // Widened to 64 bits because the first shift is by 56, which is undefined for a 32-bit
            // size_t.
            for (int i = 7; i >= 0; --i) f += static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF);
        }
        const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
        f.append(reinterpret_cast<const char*>(mask), 4);
        // XOR with the repeating four-byte key is its own inverse, so the receiver restores the
        // text with the same key: 'a' (0x61) goes out first as 0x73 and comes back through 0x73 ^
        // 0x12.
        for (std::size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
        return f;
    }

    bool write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // send may accept just part of the bytes, so the loop goes on from where it stopped.
            // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
            // SIGPIPE that would end the test process.
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Nothing is removed from in_ until the whole frame is there. Each need() asks for as much as
    // is known so far: two bytes, then the longer length field, then header and payload together.
    WireFrame read() {
        WireFrame f;
        if (!need(2)) return f;
        // Through unsigned char, since plain char may be signed and a byte such as 0xFF would then
        // spread its sign bits over the length.
        const auto b0 = static_cast<unsigned char>(in_[0]), b1 = static_cast<unsigned char>(in_[1]);
        std::size_t header = 2, n = b1 & 0x7F;
        if (n == 126) {
            if (!need(4)) return f;
            n = (std::size_t(static_cast<unsigned char>(in_[2])) << 8) | static_cast<unsigned char>(in_[3]);
            header = 4;
        } else if (n == 127) {
            if (!need(10)) return f;
            n = 0;
            // Undoes the eight-byte loop in frame(): each step moves the earlier bytes up and adds
            // the next one at the bottom.
            for (int i = 0; i < 8; ++i) n = (n << 8) | static_cast<unsigned char>(in_[2 + i]);
            header = 10;
        }
        f.masked = (b1 & 0x80) != 0;
        if (f.masked) header += 4;
        if (!need(header + n)) return f;
        f.fin = (b0 & 0x80) != 0;
        f.opcode = b0 & 0x0F;
        f.payload = in_.substr(header, n);  // a masked server frame shows up as the wrong text
        in_.erase(0, header + n);
        return f;
    }

private:
    // Leaves at least n bytes in in_, often more, as one recv can hold several frames; the rest
    // serves the next read(). When enough is buffered already, the socket is not touched.
    bool need(std::size_t n) {
        while (in_.size() < n)
            if (!fill()) return false;
        return true;
    }
    bool fill() {
        pollfd p{fd_, POLLIN, 0};
        // The ten seconds apply to each wait for data, not to a whole frame. A timeout, an error
        // and a closed connection all return false, so callers can't tell them apart.
        if (::poll(&p, 1, 10000) != 1) return false;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string in_;
};

// Each test gets a real shell running on its own thread, over a fresh data folder. Handler, log
// and ready callbacks come from other threads than the test body, so what they share with it is
// guarded by mu or atomic.
class BrowserShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder;
        // the removal clears what an earlier process with the same id left behind.
        data = fs::temp_directory_path() / ("telvik-shell-" + std::to_string(::getpid()));
        fs::remove_all(data);
        fs::create_directories(data / "resources" / "app");
        // The stream is a temporary, closed at the end of the statement, so the page is on disk
        // before the shell starts.
        std::ofstream(data / "resources" / "app" / "app.html") << "<html>main</html>";
        std::ofstream(data / "resources" / "app" / "dpi.html") << "<html>dpi</html>";
        // Lies one level above the served resources, where the "dot dot" rows of HttpAccessRules
        // try to reach it.
        std::ofstream(data / "outside.txt") << "outside";
        // The bridge script comes with the restored resources, as in the program.
        fs::create_directories(data / "resources" / "shell");
        for (const char* script : {"bridge_core.js", "bridge.js"})
            fs::copy_file(fs::path(TELVIK_SOURCE_DIR) / "resources" / "shell" / script, data / "resources" / "shell" / script);

        shell::Config config;
        config.appName = "TELVIK";
        config.dataFolder = data;
        config.log = [this](const std::string& line) {
            std::lock_guard lock(mu);
            logs.push_back(line);
        };
        // Tasks go through HeldTasks so that a test can keep them from running, count the starts
        // and release them later.
        config.startTask = [this](std::function<void()> fn) { tasks.start(std::move(fn)); };
        // Both windows share this handler, which may run on the shell's thread or on a task. It
        // records the message before it answers, so a test that has read the reply will find the
        // entry in received.
        auto handler = [this](shell::Window& w, const shell::Message& m) -> shell::Result {
            {
                std::lock_guard lock(mu);
                received.push_back(w.Name() + ":" + m.name + ":" + m.payload.value_or("<none>"));
            }
            // The payload is JSON text and goes back untouched; a message without one is answered
            // with JSON null.
            if (m.name == "Echo" || m.name == "QuickEcho" || m.name == "TurnEcho")
                return shell::Result::reply(m.payload.value_or("null"));
            // The two texts part ways: "false" becomes the payload of the page's error reply, and
            // the second ends up in the log, as RepliesFollowTheReplyRules checks.
            if (m.name == "Fail") return shell::Result::error("false", "json: bad payload");
            if (m.name == "Push") w.Send({"Pushed", std::string("42")});
            return shell::Result::none();
        };
        // The order counts twice: tests take windows[0] as dpi and windows[1] as main, and the
        // back() calls below set their rules on main, the last one added.
        config.windows.push_back({"dpi", "dpi.html", handler, 300, 200, true});
        config.windows.push_back({"main", "app.html", handler, 1200, 900});
        // Names starting "Quick" are answered on the shell's own thread.
        config.windows.back().answersAtOnce = [](const std::string& name) { return name.rfind("Quick", 0) == 0; };
        // Names starting "Turn" take turns on one task.
        config.windows.back().takesTurns = [](const std::string& name) { return name.rfind("Turn", 0) == 0; };
        config.trayMenu.push_back({"Exit", [this] { exitClicked = true; }});
        // Runs on the runner thread. Setting windows and ready under mu before notifying means
        // SetUp sees both together and can't miss the wake-up.
        config.ready = [this](shell::Shell&, const std::vector<shell::Window*>& ws, shell::Tray&) {
            std::lock_guard lock(mu);
            windows = ws;
            ready = true;
            cv.notify_all();
            return std::string();
        };
        // config is copied into the thread because the local ends with SetUp while Run goes on.
        // Its callbacks hold this, so TearDown has to join before the fixture goes away.
        runner = std::thread([this, config] { runError = browser.Run(config); });
        std::unique_lock lock(mu);
        // The predicate also covers a shell that was ready before the wait began. If this fails,
        // the test body is skipped but TearDown still runs and stops the thread.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [this] { return ready; }));
        // Read after ready, as the cookie name, the origin and the Host rows are all built from
        // the port.
        port = browser.Port();
        std::string url;
        ASSERT_TRUE(platform::readFile(data / shell::BrowserShell::kUrlFile, url));
        // Skips the six characters of "token=" and takes the rest of the file; the loop below
        // trims the line end, which would otherwise break the Cookie header.
        token = url.substr(url.find("token=") + 6);
        while (!token.empty() && token.back() == '\n') token.pop_back();
    }

    void TearDown() override {
        // The order matters: Quit lets Run return, the join makes runError readable, and
        // tasks.join waits for handlers still at work, so logs can then be read without the lock.
        // QuitEndsRunAndClosesPages has already quit and joined, hence a second Quit here and the
        // joinable check.
        browser.Quit();
        if (runner.joinable()) runner.join();
        tasks.join();
        EXPECT_EQ(runError, "");
        EXPECT_FALSE(fs::exists(data / shell::BrowserShell::kUrlFile));
        // The token is never logged.
        for (const auto& l : logs) EXPECT_EQ(l.find(token), std::string::npos) << l;
        fs::remove_all(data);
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    // The cookie's name holds the port, so two runs never share it.
    std::string cookieName() const { return "TELVIK_TOKEN_" + std::to_string(port); }
    Headers cookie() const { return {{"Cookie", cookieName() + "=" + token}}; }
    // An upgrade needs the Origin header besides the cookie, while a plain request passes without
    // it, so the two header sets are kept apart.
    Headers wsHeaders() const { return {{"Cookie", cookieName() + "=" + token}, {"Origin", origin()}}; }

    bool connect(WsClient& c, const std::string& window) { return c.connect(port, "/__shell/ws?window=" + window, wsHeaders()); }

    fs::path data;
    // Declared before browser and so destroyed after it: the shell's startTask callback refers to
    // it.
    HeldTasks tasks;
    shell::BrowserShell browser{shell::BrowserShell::Options{0, false}};
    std::thread runner;
    // Written by the runner thread without the lock, so read it only after joining that thread.
    std::string runError;
    // Guards ready, windows, logs and received while the shell is running.
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    std::vector<shell::Window*> windows;
    std::vector<std::string> logs, received;
    std::atomic<bool> exitClicked{false};
    unsigned short port = 0;
    std::string token;
};

TEST_F(BrowserShellTest, UrlFileIsPrivateAndTokenIsLong) {
    struct stat st {};
    ASSERT_EQ(::stat((data / shell::BrowserShell::kUrlFile).c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; 0600 leaves reading and writing to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((data / shell::BrowserShell::kLauncherFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(token.size(), 64u);
}

TEST_F(BrowserShellTest, HttpAccessRules) {
    // The foreign origin and host rows carry the right cookie, so their 403 comes from the header
    // under test and not from a missing token. A token that is absent, wrong or under another
    // cookie name gives 401, and a path that would leave the resources 400.
    struct Case {
        const char* what;
        std::string target;
        Headers headers;
        int status;
    } cases[] = {
        {"no token", "/app.html", {}, 401},
        {"wrong token", "/app.html", {{"Cookie", "TELVIK_TOKEN=" + std::string(64, '0')}}, 401},
        {"wrong token in the address", "/app.html?token=abc", {}, 401},
        {"cookie", "/app.html", cookie(), 200},
        {"own origin", "/app.html", {{"Cookie", cookieName() + "=" + token}, {"Origin", origin()}}, 200},
        {"foreign origin", "/app.html", {{"Cookie", cookieName() + "=" + token}, {"Origin", "http://evil.example"}}, 403},
        {"file origin", "/app.html", {{"Cookie", cookieName() + "=" + token}, {"Origin", "null"}}, 403},
        {"dot dot", "/../outside.txt", cookie(), 400},
        {"encoded dot dot", "/%2e%2e/outside.txt", cookie(), 400},
        {"absolute", "//etc/passwd", cookie(), 400},
        {"missing", "/nothing.html", cookie(), 404},
        {"bridge", "/__shell/bridge.js", cookie(), 200},
        {"bridge without token", "/__shell/bridge.js", {}, 401},
        {"root", "/", cookie(), 302},
        {"another run's cookie", "/app.html", {{"Cookie", "TELVIK_TOKEN_1=" + token}}, 401},
        {"old unbound cookie", "/app.html", {{"Cookie", "TELVIK_TOKEN=" + token}}, 401},
        {"localhost by name", "/app.html", {{"Cookie", cookieName() + "=" + token}, {"Host", "localhost:" + std::to_string(port)}}, 200},
        {"foreign host", "/app.html", {{"Cookie", cookieName() + "=" + token}, {"Host", "evil.example:" + std::to_string(port)}}, 403},
        {"own name, other port", "/app.html", {{"Cookie", cookieName() + "=" + token}, {"Host", "127.0.0.1:1"}}, 403},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the ones after it; c.what names
    // the row.
    for (const auto& c : cases) EXPECT_EQ(httpGet(port, c.target, c.headers).status, c.status) << c.what;
    EXPECT_EQ(httpGet(port, "/app.html", cookie()).body, "<html>main</html>");
    // The shared core first, then the browser shell's own part, in one wrapper.
    const std::string bridge = httpGet(port, "/__shell/bridge.js", cookie()).body;
    EXPECT_THAT(bridge, HasSubstr("shellBridge"));
    // If the core were missing, find would give npos, the largest value, and the comparison would
    // fail as well.
    EXPECT_LT(bridge.find("function bridgeCore("), bridge.find("var core = bridgeCore(post)"));
}

TEST_F(BrowserShellTest, TokenInAddressIsTradedForCookie) {
    auto r = httpGet(port, "/app.html?token=" + token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["set-cookie"], "TELVIK_TOKEN_" + std::to_string(port) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    // location.replace overwrites the current history entry, so the address with the token does
    // not stay behind the Back button.
    EXPECT_THAT(r.body, HasSubstr("location.replace(\"/app.html\")"));
    EXPECT_EQ(r.body.find(token), std::string::npos);
    // Keeps the browser from passing the address with the token on in a Referer header.
    EXPECT_EQ(r.headers["referrer-policy"], "no-referrer");
}

TEST_F(BrowserShellTest, WebSocketUpgradeNeedsTokenAndOrigin) {
    const Headers upgrade = {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"},
                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    // Works on a copy, so each row starts from the same upgrade headers and differs just in what
    // it adds.
    auto with = [&](Headers extra) {
        Headers h = upgrade;
        h.insert(h.end(), extra.begin(), extra.end());
        return h;
    };
    // The "no origin" row has a valid cookie and still gets 403, although /app.html is served
    // without an Origin. The last row has no cookie at all: the token in the address is enough for
    // an upgrade.
    struct Case {
        const char* what;
        std::string target;
        Headers headers;
        int status;
    } cases[] = {
        {"no token", "/__shell/ws?window=main", with({{"Origin", origin()}}), 401},
        {"no origin", "/__shell/ws?window=main", with(cookie()), 403},
        {"foreign origin", "/__shell/ws?window=main", with({{"Cookie", cookieName() + "=" + token}, {"Origin", "http://localhost:1"}}), 403},
        {"unknown window", "/__shell/ws?window=other", with(wsHeaders()), 404},
        {"cookie", "/__shell/ws?window=main", with(wsHeaders()), 101},
        {"token in the address", "/__shell/ws?window=dpi&token=" + token, with({{"Origin", origin()}}), 101},
    };
    for (const auto& c : cases) EXPECT_EQ(httpGet(port, c.target, c.headers).status, c.status) << c.what;

    WsClient refused, ok;
    EXPECT_FALSE(refused.connect(port, "/__shell/ws?window=main", {{"Origin", origin()}}));
    EXPECT_TRUE(ok.connect(port, "/__shell/ws?window=main&token=" + token, {{"Origin", origin()}}));
}

TEST_F(BrowserShellTest, RepliesFollowTheReplyRules) {
    WsClient c;
    ASSERT_TRUE(connect(c, "main"));
    ASSERT_TRUE(c.readUntil("\"tray\""));  // the tray menu arrives first
    c.send(R"({"id":1,"name":"Echo","payload":{"A":[1,2]}})");
    auto r1 = c.readUntil("\"id\":1");
    ASSERT_TRUE(r1);
    // Compared as parsed JSON, so key order and spacing don't matter.
    EXPECT_EQ(Json::parse(*r1), Json::parse(R"({"id":1,"name":"Echo.callback","payload":{"A":[1,2]}})"));

    c.send(R"({"id":2,"name":"Fail"})");
    auto r2 = c.readUntil("\"id\":2");
    ASSERT_TRUE(r2);
    EXPECT_EQ(Json::parse(*r2), Json::parse(R"({"id":2,"name":"error","payload":false})"));

    c.send(R"({"id":3,"name":"Nothing"})");  // no reply: only the bare id so the page drops its callback
    auto r3 = c.readUntil("\"id\":3");
    ASSERT_TRUE(r3);
    EXPECT_EQ(Json::parse(*r3), Json::parse(R"({"id":3})"));

    // Text that is not JSON must not end the channel: the Push after it on the same connection
    // still has to bring its event.
    c.send("not json");
    c.send(R"({"id":4,"name":"Push"})");
    ASSERT_TRUE(c.readUntil("\"Pushed\""));

    // The shell is still running and may add entries while the matchers walk these lists.
    std::lock_guard lock(mu);
    EXPECT_THAT(received, ::testing::Contains("main:Echo:{\"A\":[1,2]}"));
    EXPECT_THAT(received, ::testing::Contains("main:Fail:<none>"));
    EXPECT_THAT(logs, ::testing::Contains("handling message {Name:Fail Payload:} failed: json: bad payload"));
}

TEST_F(BrowserShellTest, MessagesAnsweredAtOnceNeedNoFreeTask) {
    WsClient c;
    ASSERT_TRUE(connect(c, "main"));
    ASSERT_TRUE(c.readUntil("\"tray\""));
    // Every task is busy: a message that needs one waits, one answered at once does not.
    tasks.hold(true);
    c.send(R"({"id":1,"name":"Echo","payload":1})");
    c.send(R"({"id":2,"name":"QuickEcho","payload":2})");
    c.send(R"({"id":3,"name":"QuickNothing"})");
    auto quick = c.readUntil("\"id\":2");
    ASSERT_TRUE(quick);
    EXPECT_EQ(Json::parse(*quick), Json::parse(R"({"id":2,"name":"QuickEcho.callback","payload":2})"));
    auto bare = c.readUntil("\"id\":3");
    ASSERT_TRUE(bare);
    EXPECT_EQ(Json::parse(*bare), Json::parse(R"({"id":3})"));
    {
        std::lock_guard lock(mu);
        // The replies to 2 and 3 show that the shell has read past request 1, so its absence here
        // means it is held back, not merely unread.
        EXPECT_THAT(received, ::testing::Not(::testing::Contains("main:Echo:1")));
    }
    tasks.hold(false);
    auto slow = c.readUntil("\"id\":1");
    ASSERT_TRUE(slow);
    EXPECT_EQ(Json::parse(*slow), Json::parse(R"({"id":1,"name":"Echo.callback","payload":1})"));
}

TEST_F(BrowserShellTest, PipelinedRequestsThatTakeTurnsShareOneTaskInOrder) {
    WsClient c;
    ASSERT_TRUE(connect(c, "main"));
    ASSERT_TRUE(c.readUntil("\"tray\""));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // While no task runs, a burst of them and one ordinary request start two tasks.
        tasks.hold(true);
        // Counted from here because the total keeps growing over the rounds. The 20 TurnEcho
        // requests share one task and Echo needs its own, which makes 2.
        const std::size_t before = tasks.started();
        for (int i = 1; i <= 20; ++i) c.send(R"({"id":)" + std::to_string(i) + R"(,"name":"TurnEcho","payload":)" + std::to_string(i) + "}");
        c.send(R"({"id":21,"name":"Echo","payload":21})");
        // Answered on the shell's thread after it has read every request before it.
        c.send(R"({"id":22,"name":"QuickEcho","payload":22})");
        ASSERT_TRUE(c.readUntil("\"id\":22"));
        EXPECT_EQ(tasks.started() - before, 2u);
        tasks.hold(false);
        // Their replies come in the order they were asked (the lane starts again next round).
        std::vector<int> order;
        bool echoed = false;
        // Echo runs on a separate task, so its reply may fall anywhere among the other 20. The
        // loop waits for both kinds and keeps 21 out of the order check.
        while (order.size() < 20 || !echoed) {
            auto f = c.read();
            ASSERT_TRUE(f);
            Json j = Json::parse(*f);
            if (!j.contains("id")) continue;
            if (j["id"] == 21) echoed = true;
            else order.push_back(j["payload"].get<int>());
        }
        for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i + 1);
    }
}

TEST_F(BrowserShellTest, PipelinedRepliesLeaveWholeUnmaskedAndInOrderBesideTheStreamsOwnFrames) {
    WireClient c;
    ASSERT_TRUE(c.connect(port, cookieName() + "=" + token, origin()));
    // A failed read has an empty payload, which would keep this loop going for good; the assertion
    // on -1 ends it.
    for (auto f = c.read(); f.payload.find("\"tray\"") == std::string::npos; f = c.read()) ASSERT_NE(f.opcode, -1);

    // Replies whose frames have lengths at each step of the frame header (one byte, two, eight)
    // and a run of small ones, all asked in one write with a ping among them.
    auto reply = [](int id, std::size_t frameSize) {
        const std::string head = "{\"id\":" + std::to_string(id) + ",\"name\":\"QuickEcho.callback\",\"payload\":\"";
        // Pads the text to exactly frameSize bytes, the 2 being the closing quote and brace. For
        // id 1 the head has 47 characters, so a size of 125 takes 76 x's. A frameSize below head
        // plus 2 would wrap around.
        return head + std::string(frameSize - head.size() - 2, 'x') + "\"}";
    };
    std::vector<std::string> expected;
    std::string burst;
    int id = 0;
    for (std::size_t size : {125, 126, 127, 65535, 65536, 70000}) {
        ++id;
        expected.push_back(reply(id, size));
        const std::string text = expected.back();
        // Cuts the payload back out of the expected reply: 10 is the length of "payload": with its
        // quotes and colon, and 11 also leaves off the final brace. For the first reply that gives
        // 78 characters, the 76 x's in their quotes.
        const std::string payload = text.substr(text.find("\"payload\":") + 10, text.size() - text.find("\"payload\":") - 11);
        burst += WireClient::frame(1, "{\"id\":" + std::to_string(id) + ",\"name\":\"QuickEcho\",\"payload\":" + payload + "}");
    }
    for (int i = 0; i < 300; ++i) {
        ++id;
        if (i == 150) burst += WireClient::frame(9, "are you there");
        burst += WireClient::frame(1, "{\"id\":" + std::to_string(id) + ",\"name\":\"QuickEcho\",\"payload\":" + std::to_string(i) + "}");
        expected.push_back("{\"id\":" + std::to_string(id) + ",\"name\":\"QuickEcho.callback\",\"payload\":" + std::to_string(i) + "}");
    }
    ASSERT_TRUE(c.write(burst));

    std::size_t next = 0;
    int pongs = 0;
    while (next < expected.size()) {
        const WireClient::WireFrame f = c.read();
        ASSERT_NE(f.opcode, -1) << "the connection ended after " << next << " replies";
        EXPECT_TRUE(f.fin);
        EXPECT_FALSE(f.masked);
        // The pong may come between any two replies, so its place is left open while its text and
        // count are checked. A pong that cut into a reply would show up as a wrong payload or
        // opcode.
        if (f.opcode == 0xA) {
            EXPECT_EQ(f.payload, "are you there");
            ++pongs;
            continue;
        }
        ASSERT_EQ(f.opcode, 1);
        if (f.payload.rfind("{\"id\":", 0) != 0) continue;  // an event
        ASSERT_EQ(f.payload, expected[next]) << "reply " << next;
        ++next;
    }
    EXPECT_EQ(pongs, 1);

    // Closing: the shell answers with its closing frame, and nothing follows it.
    ASSERT_TRUE(c.write(WireClient::frame(8, std::string("\x03\xE8", 2))));
    WireClient::WireFrame f = c.read();
    while (f.opcode == 1) f = c.read();
    EXPECT_EQ(f.opcode, 8);
    EXPECT_FALSE(f.masked);
    EXPECT_EQ(c.read().opcode, -1);
}

TEST_F(BrowserShellTest, APingWhileThePageIsNotReadingIsAnsweredBetweenWholeFrames) {
    WireClient c;
    // The small fixed receive buffer makes the shell's writes stall early; one that grew by itself
    // could take in far more before they did.
    ASSERT_TRUE(c.connect(port, cookieName() + "=" + token, origin(), 64 << 10));
    for (auto f = c.read(); f.payload.find("\"tray\"") == std::string::npos; f = c.read()) ASSERT_NE(f.opcode, -1);

    // Far more replies than the two sockets hold, so the channel's write stays out while the
    // ping is read (and the stream, which reads on only once its pong is out, waits for it).
    const std::string big = "\"" + std::string(100000, 'y') + "\"";
    constexpr int kBig = 120;
    std::string burst;
    for (int id = 1; id <= kBig; ++id)
        burst += WireClient::frame(1, "{\"id\":" + std::to_string(id) + ",\"name\":\"QuickEcho\",\"payload\":" + big + "}");
    burst += WireClient::frame(9, "still there?");
    burst += WireClient::frame(1, "{\"id\":" + std::to_string(kBig + 1) + ",\"name\":\"QuickEcho\",\"payload\":\"last\"}");
    // About 12 MB go out while nothing is read here, so this returns only if the shell keeps
    // taking requests while its own replies are stuck.
    ASSERT_TRUE(c.write(burst));
    // Every big request has been handled before the page reads anything.
    for (std::size_t handled = 0; handled < kBig; std::this_thread::yield()) {
        std::lock_guard lock(mu);
        handled = static_cast<std::size_t>(std::count_if(received.begin(), received.end(), [](const std::string& r) {
            // The opening quote and y match the big payloads but not "last", which may still wait
            // behind the ping.
            return r.rfind("main:QuickEcho:\"y", 0) == 0;
        }));
    }

    int next = 1, pongs = 0;
    while (next <= kBig + 1) {
        const WireClient::WireFrame f = c.read();
        ASSERT_NE(f.opcode, -1) << "the connection ended before reply " << next;
        EXPECT_TRUE(f.fin);
        EXPECT_FALSE(f.masked);
        if (f.opcode == 0xA) {
            EXPECT_EQ(f.payload, "still there?");
            ++pongs;
            continue;
        }
        ASSERT_EQ(f.opcode, 1);
        if (f.payload.rfind("{\"id\":", 0) != 0) continue;  // an event
        const std::string expected = "{\"id\":" + std::to_string(next) + ",\"name\":\"QuickEcho.callback\",\"payload\":" +
                                     (next <= kBig ? big : std::string("\"last\"")) + "}";
        ASSERT_EQ(f.payload, expected) << "reply " << next;
        ++next;
    }
    // The ping was sent before the last request, so its pong has to be in by the time that reply
    // is read.
    EXPECT_EQ(pongs, 1);
}

TEST_F(BrowserShellTest, WindowOperationsReachTheirPages) {
    WsClient main, dpi;
    ASSERT_TRUE(connect(main, "main"));
    ASSERT_TRUE(main.readUntil("\"tray\""));
    shell::Window* dpiWindow = windows[0];
    shell::Window* mainWindow = windows[1];
    // No dpi page is connected yet, so the shell has to remember the position and pass it on when
    // one arrives.
    dpiWindow->Move(1600, 780);
    // The DPI page connects later and still learns where and whether to show.
    ASSERT_TRUE(connect(dpi, "dpi"));
    auto move = dpi.readUntil("\"move\"");
    ASSERT_TRUE(move);
    auto m = Json::parse(*move);
    EXPECT_EQ(m["x"], 1600);
    EXPECT_EQ(m["y"], 780);
    EXPECT_TRUE(dpi.readUntil("\"hide\""));
    dpiWindow->Show();
    EXPECT_TRUE(dpi.readUntil("\"show\""));
    dpiWindow->Send({"DPIWindow", std::string("3200")});
    auto ev = dpi.readUntil("DPIWindow");
    ASSERT_TRUE(ev);
    // Send takes JSON text, so the string 3200 reaches the page as a number, not as a quoted
    // string.
    EXPECT_EQ(Json::parse(*ev), Json::parse(R"({"name":"DPIWindow","payload":3200})"));

    mainWindow->Hide();
    EXPECT_TRUE(main.readUntil("\"hide\""));
    // Sent after main was hidden: hiding a window must not cut its page off from later messages.
    browser.Notify("Title", "Body", "resources/icon.ico");
    auto n = main.readUntil("\"notify\"");
    ASSERT_TRUE(n);
    EXPECT_EQ(Json::parse(*n)["title"], "Title");
}

TEST_F(BrowserShellTest, TrayMenuFromThePage) {
    WsClient c;
    ASSERT_TRUE(connect(c, "main"));
    auto tray = c.readUntil("\"tray\"");
    ASSERT_TRUE(tray);
    EXPECT_EQ(Json::parse(*tray)["items"], Json::parse(R"(["Exit"])"));
    c.send(R"({"shell":"tray","index":0})");
    // The menu has one entry, so 7 is past its end; the shell has to get through it and still quit
    // normally in TearDown.
    c.send(R"({"shell":"tray","index":7})");
    // A click gets no reply to wait for and its action runs on another thread, so the flag is
    // polled for up to 200 times 10 ms, about two seconds.
    for (int i = 0; i < 200 && !exitClicked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(exitClicked);
}

TEST_F(BrowserShellTest, QuitEndsRunAndClosesPages) {
    WsClient c;
    ASSERT_TRUE(connect(c, "main"));
    browser.Quit();
    // Returns only once Run has ended, with the page still connected: an open channel must not
    // hold the shell up.
    runner.join();
    EXPECT_EQ(runError, "");
    // The page sees its channel end.
    EXPECT_FALSE(c.readUntil("never", std::chrono::seconds(5)));
}

}  // namespace
