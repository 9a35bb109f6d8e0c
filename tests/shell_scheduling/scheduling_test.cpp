// The same scheduling cases against both shells: what the window marks as answered at once
// needs no free task, requests that take turns share one task and are answered in their
// order, every other request gets a task of its own. The browser shell is reached as its
// pages reach it, over its WebSocket; the desktop shell through a page of its own in a real
// web view on a private X display, which sends the requests through its bridge and reports
// each reply it gets.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/atomic_file.hpp"
#include "shell/browser_shell.hpp"
#include "tests/support/ws_client.hpp"
#include "tests/support/held_tasks.hpp"
#ifdef TELVIK_HAVE_DESKTOP_SHELL
#include "shell/desktop/desktop_shell.hpp"
#include "tests/desktop/x_display.hpp"
#endif

namespace fs = std::filesystem;
using namespace telvik;
using namespace telvik::testing;
using Json = nlohmann::json;

namespace {

struct Reply {
    long long id = 0;
    std::string name;
    Json payload;
};

// The bound only stops a hang; every wait below is for a state, not for a time.
constexpr auto kBound = std::chrono::seconds(30);

// What the cases see of a shell: it runs with the given configuration, its main page sends
// a burst of requests, and the page's replies come in the order the page gets them.
class ShellUnderTest {
public:
    virtual ~ShellUnderTest() = default;
    // Runs the shell; false (with the reason in `why`) when it did not come up.
    virtual bool start(shell::Config config, std::string& why) = 0;
    virtual void send(const Json& burst) = 0;  // [{"id", "name", "payload"}]
    virtual std::optional<Reply> nextReply() = 0;
    virtual void stop() = 0;

protected:
    // Runs `shell` on a thread of its own until its ready hook has run; the windows it gave.
    std::optional<std::vector<shell::Window*>> run(shell::Shell& shell, shell::Config config) {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<std::vector<shell::Window*>> windows;
        config.ready = [&](shell::Shell&, const std::vector<shell::Window*>& ws, shell::Tray&) {
            std::lock_guard lock(mu);
            windows = ws;
            cv.notify_all();
            return std::string();
        };
        runner_ = std::thread([this, &shell, config] { runError_ = shell.Run(config); });
        std::unique_lock lock(mu);
        cv.wait_for(lock, kBound, [&] { return windows.has_value(); });
        return windows;
    }
    void end(shell::Shell& shell) {
        shell.Quit();
        if (runner_.joinable()) runner_.join();
        EXPECT_EQ(runError_, "");
    }

private:
    std::thread runner_;
    std::string runError_;
};

// Replies that a page reports, for the shells whose page is a real one.
class ReplyQueue {
public:
    void push(Reply r) {
        std::lock_guard lock(mu_);
        replies_.push_back(std::move(r));
        cv_.notify_all();
    }
    std::optional<Reply> pop() {
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, kBound, [&] { return !replies_.empty(); })) return std::nullopt;
        Reply r = std::move(replies_.front());
        replies_.pop_front();
        return r;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Reply> replies_;
};

class BrowserUnderTest final : public ShellUnderTest {
public:
    bool start(shell::Config config, std::string& why) override {
        const fs::path data = config.dataFolder;
        if (!run(shell_, std::move(config))) return why = "the browser shell did not start", false;
        std::string url;
        if (!platform::readFile(data / shell::BrowserShell::kUrlFile, url)) return why = "no address file", false;
        std::string token = url.substr(url.find("token=") + 6);
        while (!token.empty() && token.back() == '\n') token.pop_back();
        const unsigned short port = shell_.Port();
        const std::string cookie = "TELVIK_TOKEN_" + std::to_string(port) + "=" + token;
        if (!page_.connect(port, "/__shell/ws?window=main",
                           {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:" + std::to_string(port)}}))
            return why = "the page's channel did not open", false;
        return true;
    }
    void send(const Json& burst) override {
        for (const Json& r : burst) page_.send(r.dump());
    }
    std::optional<Reply> nextReply() override {
        for (;;) {
            auto frame = page_.read();
            if (!frame) return std::nullopt;
            Json j = Json::parse(*frame, nullptr, false);
            if (j.is_object() && j.contains("id") && j.contains("name"))
                return Reply{j["id"].get<long long>(), j["name"].get<std::string>(), j.value("payload", Json())};
        }
    }
    void stop() override { end(shell_); }

private:
    shell::BrowserShell shell_{shell::BrowserShell::Options{0, false}};
    WsClient page_;
};

#ifdef TELVIK_HAVE_DESKTOP_SHELL
// The page sends each request of a "Run" event through its bridge and reports each reply
// with "QuickSeen", which the window answers at once (no free task needed while held).
constexpr const char* kRelayPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<script src="/__shell/bridge.js"></script></head><body><script>
shellBridge.on(function (m) {
  if (m.name !== 'Run') return;
  m.payload.forEach(function (r) {
    shellBridge.send(r.name, r.payload, function (reply) {
      shellBridge.send('QuickSeen', {id: r.id, name: reply.name, payload: reply.payload});
    });
  });
});
</script></body></html>)";

class DesktopUnderTest final : public ShellUnderTest {
public:
    explicit DesktopUnderTest(ReplyQueue& seen) : seen_(seen) {}
    bool start(shell::Config config, std::string& why) override {
        if (!display_.ok()) return why = "Xvfb did not start", false;
        for (const std::string& e : display_.env()) {
            auto eq = e.find('=');
            ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::ofstream(config.dataFolder / "resources" / "app" / "app.html") << kRelayPage;
        auto windows = run(shell_, std::move(config));
        for (shell::Window* w : windows.value_or(std::vector<shell::Window*>{}))
            if (w->Name() == "main") main_ = w;
        if (!main_) return why = "the desktop shell did not start", false;
        return true;
    }
    // Held by the window until its page runs, and by the page's bridge until it listens.
    void send(const Json& burst) override { main_->Send({"Run", burst.dump()}); }
    std::optional<Reply> nextReply() override { return seen_.pop(); }
    void stop() override { end(shell_); }

private:
    XDisplay display_;
    ReplyQueue& seen_;
    shell::desktop::DesktopShell shell_;
    shell::Window* main_ = nullptr;
};
#endif

struct Case {
    const char* what;
    Json burst;                        // sent while every task is held; its last request is answered at once
    std::size_t tasks;                 // tasks the burst starts
    std::vector<long long> inOrder;    // replies that come in this order once the tasks run
    std::vector<long long> anyOrder;   // and those that come in any order
};

Json request(long long id, const char* name) { return {{"id", id}, {"name", name}, {"payload", id}}; }

std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"a request answered at once needs no free task", Json::array({request(1, "Echo"), request(2, "QuickEcho")}),
                   1, {}, {1}});
    Json turns = Json::array();
    std::vector<long long> order;
    for (long long i = 1; i <= 20; ++i) {
        turns.push_back(request(i, "TurnEcho"));
        order.push_back(i);
    }
    turns.push_back(request(21, "Echo"));
    turns.push_back(request(22, "QuickEcho"));
    out.push_back({"pipelined requests that take turns share one task and keep their order", turns, 2, order, {21}});
    Json own = Json::array();
    for (long long i = 1; i <= 5; ++i) own.push_back(request(i, "Echo"));
    own.push_back(request(6, "QuickEcho"));
    out.push_back({"every other request gets a task of its own", own, 5, {}, {1, 2, 3, 4, 5}});
    return out;
}

class ShellScheduling : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        data = fs::temp_directory_path() / ("telvik-scheduling-" + GetParam() + "-" + std::to_string(::getpid()));
        fs::remove_all(data);
        fs::create_directories(data / "resources" / "app");
        fs::create_directories(data / "resources" / "shell");
        std::ofstream(data / "resources" / "app" / "app.html") << "<html>main</html>";
        std::ofstream(data / "resources" / "app" / "dpi.html") << "<html>dpi</html>";
        for (const char* script : {"bridge_core.js", "bridge.js", "desktop_bridge.js"})
            fs::copy_file(fs::path(TELVIK_SOURCE_DIR) / "resources" / "shell" / script, data / "resources" / "shell" / script);
#ifdef TELVIK_HAVE_DESKTOP_SHELL
        if (GetParam() == "desktop") under = std::make_unique<DesktopUnderTest>(seen);
#endif
        if (GetParam() == "browser") under = std::make_unique<BrowserUnderTest>();
        if (!under) GTEST_SKIP() << "this build has no desktop shell";
        std::string why;
        ASSERT_TRUE(under->start(config(), why)) << why;
    }
    void TearDown() override {
        if (under) under->stop();
        tasks.join();
        fs::remove_all(data);
    }

    shell::Config config() {
        shell::Config c;
        c.appName = "TELVIK";
        c.dataFolder = data;
        c.log = [](const std::string&) {};
        c.startTask = [this](std::function<void()> fn) { tasks.start(std::move(fn)); };
        auto handler = [this](shell::Window&, const shell::Message& m) -> shell::Result {
            if (m.name == "QuickSeen") {
                Json j = Json::parse(m.payload.value_or("null"), nullptr, false);
                if (j.is_object())
                    seen.push({j.value("id", 0LL), j.value("name", std::string()), j.value("payload", Json())});
                return shell::Result::none();
            }
            return shell::Result::reply(m.payload.value_or("null"));
        };
        for (const char* name : {"dpi", "main"}) {
            shell::WindowOptions w;
            w.name = name;
            w.page = std::string(name == std::string("dpi") ? "dpi" : "app") + ".html";
            w.handler = handler;
            w.width = 800;
            w.height = 600;
            c.windows.push_back(std::move(w));
        }
        c.windows.back().answersAtOnce = [](const std::string& name) { return name.rfind("Quick", 0) == 0; };
        c.windows.back().takesTurns = [](const std::string& name) { return name.rfind("Turn", 0) == 0; };
        return c;
    }

    fs::path data;
    HeldTasks tasks;
    ReplyQueue seen;
    std::unique_ptr<ShellUnderTest> under;
};

TEST_P(ShellScheduling, AtOnceInTurnAndOnATaskAsTheWindowMarksThem) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        tasks.hold(true);
        const std::size_t before = tasks.started();
        under->send(c.burst);
        // Nothing else can be answered while every task is held.
        auto first = under->nextReply();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->id, c.burst.back()["id"].get<long long>());
        EXPECT_EQ(first->name, "QuickEcho.callback");
        EXPECT_EQ(tasks.started() - before, c.tasks);
        tasks.hold(false);

        std::vector<long long> ordered, others;
        while (ordered.size() + others.size() < c.inOrder.size() + c.anyOrder.size()) {
            auto r = under->nextReply();
            ASSERT_TRUE(r) << "a reply did not come";
            EXPECT_EQ(r->payload, Json(r->id)) << "a reply for another request";
            const bool turn = std::find(c.inOrder.begin(), c.inOrder.end(), r->id) != c.inOrder.end();
            (turn ? ordered : others).push_back(r->id);
        }
        EXPECT_EQ(ordered, c.inOrder);
        std::sort(others.begin(), others.end());
        EXPECT_EQ(others, c.anyOrder);
    }
}

INSTANTIATE_TEST_SUITE_P(BothShells, ShellScheduling, ::testing::Values("browser", "desktop"),
                         [](const auto& info) { return info.param; });

}  // namespace
