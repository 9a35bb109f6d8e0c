// The browser shell end to end over loopback, with a recording message handler.
#include "shell/browser_shell.hpp"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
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

class BrowserShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::temp_directory_path() / ("telvik-shell-" + std::to_string(::getpid()));
        fs::remove_all(data);
        fs::create_directories(data / "resources" / "app");
        std::ofstream(data / "resources" / "app" / "app.html") << "<html>main</html>";
        std::ofstream(data / "resources" / "app" / "dpi.html") << "<html>dpi</html>";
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
        config.startTask = [this](std::function<void()> fn) { tasks.start(std::move(fn)); };
        auto handler = [this](shell::Window& w, const shell::Message& m) -> shell::Result {
            {
                std::lock_guard lock(mu);
                received.push_back(w.Name() + ":" + m.name + ":" + m.payload.value_or("<none>"));
            }
            if (m.name == "Echo" || m.name == "QuickEcho" || m.name == "TurnEcho")
                return shell::Result::reply(m.payload.value_or("null"));
            if (m.name == "Fail") return shell::Result::error("false", "json: bad payload");
            if (m.name == "Push") w.Send({"Pushed", std::string("42")});
            return shell::Result::none();
        };
        config.windows.push_back({"dpi", "dpi.html", handler, 300, 200, true});
        config.windows.push_back({"main", "app.html", handler, 1200, 900});
        // Names starting "Quick" are answered on the shell's own thread.
        config.windows.back().answersAtOnce = [](const std::string& name) { return name.rfind("Quick", 0) == 0; };
        // Names starting "Turn" take turns on one task.
        config.windows.back().takesTurns = [](const std::string& name) { return name.rfind("Turn", 0) == 0; };
        config.trayMenu.push_back({"Exit", [this] { exitClicked = true; }});
        config.ready = [this](shell::Shell&, const std::vector<shell::Window*>& ws, shell::Tray&) {
            std::lock_guard lock(mu);
            windows = ws;
            ready = true;
            cv.notify_all();
            return std::string();
        };
        runner = std::thread([this, config] { runError = browser.Run(config); });
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [this] { return ready; }));
        port = browser.Port();
        std::string url;
        ASSERT_TRUE(platform::readFile(data / shell::BrowserShell::kUrlFile, url));
        token = url.substr(url.find("token=") + 6);
        while (!token.empty() && token.back() == '\n') token.pop_back();
    }

    void TearDown() override {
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
    Headers wsHeaders() const { return {{"Cookie", cookieName() + "=" + token}, {"Origin", origin()}}; }

    bool connect(WsClient& c, const std::string& window) { return c.connect(port, "/__shell/ws?window=" + window, wsHeaders()); }

    fs::path data;
    HeldTasks tasks;
    shell::BrowserShell browser{shell::BrowserShell::Options{0, false}};
    std::thread runner;
    std::string runError;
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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((data / shell::BrowserShell::kLauncherFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(token.size(), 64u);
}

TEST_F(BrowserShellTest, HttpAccessRules) {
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
    for (const auto& c : cases) EXPECT_EQ(httpGet(port, c.target, c.headers).status, c.status) << c.what;
    EXPECT_EQ(httpGet(port, "/app.html", cookie()).body, "<html>main</html>");
    // The shared core first, then the browser shell's own part, in one wrapper.
    const std::string bridge = httpGet(port, "/__shell/bridge.js", cookie()).body;
    EXPECT_THAT(bridge, HasSubstr("shellBridge"));
    EXPECT_LT(bridge.find("function bridgeCore("), bridge.find("var core = bridgeCore(post)"));
}

TEST_F(BrowserShellTest, TokenInAddressIsTradedForCookie) {
    auto r = httpGet(port, "/app.html?token=" + token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["set-cookie"], "TELVIK_TOKEN_" + std::to_string(port) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_THAT(r.body, HasSubstr("location.replace(\"/app.html\")"));
    EXPECT_EQ(r.body.find(token), std::string::npos);
    EXPECT_EQ(r.headers["referrer-policy"], "no-referrer");
}

TEST_F(BrowserShellTest, WebSocketUpgradeNeedsTokenAndOrigin) {
    const Headers upgrade = {{"Connection", "Upgrade"}, {"Upgrade", "websocket"}, {"Sec-WebSocket-Version", "13"},
                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    auto with = [&](Headers extra) {
        Headers h = upgrade;
        h.insert(h.end(), extra.begin(), extra.end());
        return h;
    };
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
    EXPECT_EQ(Json::parse(*r1), Json::parse(R"({"id":1,"name":"Echo.callback","payload":{"A":[1,2]}})"));

    c.send(R"({"id":2,"name":"Fail"})");
    auto r2 = c.readUntil("\"id\":2");
    ASSERT_TRUE(r2);
    EXPECT_EQ(Json::parse(*r2), Json::parse(R"({"id":2,"name":"error","payload":false})"));

    c.send(R"({"id":3,"name":"Nothing"})");  // no reply: only the bare id so the page drops its callback
    auto r3 = c.readUntil("\"id\":3");
    ASSERT_TRUE(r3);
    EXPECT_EQ(Json::parse(*r3), Json::parse(R"({"id":3})"));

    c.send("not json");
    c.send(R"({"id":4,"name":"Push"})");
    ASSERT_TRUE(c.readUntil("\"Pushed\""));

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

TEST_F(BrowserShellTest, WindowOperationsReachTheirPages) {
    WsClient main, dpi;
    ASSERT_TRUE(connect(main, "main"));
    ASSERT_TRUE(main.readUntil("\"tray\""));
    shell::Window* dpiWindow = windows[0];
    shell::Window* mainWindow = windows[1];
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
    EXPECT_EQ(Json::parse(*ev), Json::parse(R"({"name":"DPIWindow","payload":3200})"));

    mainWindow->Hide();
    EXPECT_TRUE(main.readUntil("\"hide\""));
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
    c.send(R"({"shell":"tray","index":7})");
    for (int i = 0; i < 200 && !exitClicked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(exitClicked);
}

TEST_F(BrowserShellTest, QuitEndsRunAndClosesPages) {
    WsClient c;
    ASSERT_TRUE(connect(c, "main"));
    browser.Quit();
    runner.join();
    EXPECT_EQ(runError, "");
    // The page sees its channel end.
    EXPECT_FALSE(c.readUntil("never", std::chrono::seconds(5)));
}

}  // namespace
