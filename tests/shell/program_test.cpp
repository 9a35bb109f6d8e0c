// The real program in demo mode, talked to as a browser page would: over HTTP and the
// WebSocket of the browser shell, with the demo control channel standing in for the user's
// hands on the mouse.
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/program.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace telvik::testing;
using ::testing::HasSubstr;
using Json = nlohmann::json;

namespace {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        appdata = fs::temp_directory_path() / ("telvik-program-" + std::to_string(::getpid()));
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        sock = appdata / "control.sock";
        pid = spawnProgram(appdata, {"-demo", "-s", "-shell", "browser", "-control", sock.string()}, fdLimit());
        ASSERT_GT(pid, 0);
        // The address file appears once the shell listens.
        auto address = waitForAddress(appdata / "TELVIK");
        ASSERT_TRUE(address) << "the program never wrote its address file";
        port = address->port;
        token = address->token;
    }

    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            EXPECT_EQ(waitExit(pid), 0) << "SIGTERM must end the program cleanly";
        }
        fs::remove_all(appdata);
    }

    virtual rlim_t fdLimit() const { return 0; }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    Headers page() const { return {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}, {"Origin", origin()}}; }

    fs::path appdata, sock;
    pid_t pid = -1;
    unsigned short port = 0;
    std::string token;
};

TEST_F(ProgramTest, RefusesWhatIsNotItsOwnPage) {
    EXPECT_EQ(httpGet(port, "/app.html").status, 401);
    EXPECT_EQ(httpGet(port, "/app.html", {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}}).status, 200);
    EXPECT_EQ(httpGet(port, "/app.html", {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}, {"Origin", "http://example.com"}}).status,
              403);
    EXPECT_EQ(httpGet(port, "/../AppConfig.json", {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}}).status, 400);
    EXPECT_EQ(httpGet(port, "/res/../../checksums.json", {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}}).status, 400);

    WsClient noToken, foreign;
    EXPECT_FALSE(noToken.connect(port, "/__shell/ws?window=main", {{"Origin", origin()}}));
    EXPECT_FALSE(foreign.connect(port, "/__shell/ws?window=main",
                                 {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}, {"Origin", "http://127.0.0.1:1"}}));
}

// Disabled: expects the one-device demo list; demo mode now also plugs a keyboard and a dongle.
TEST_F(ProgramTest, ListsTheEmulatedMouseAndReportsItsButton) {
    WsClient ws;
    ASSERT_TRUE(ws.connect(port, "/__shell/ws?window=main", page()));
    // The manager lists the mouse within a refresh pass or two.
    std::string list;
    for (int id = 1; id < 50 && list.find("sim/mouse0/cfg") == std::string::npos; ++id) {
        ws.send(R"({"id":)" + std::to_string(id) + R"(,"name":"GetDeviceList"})");
        auto r = ws.readUntil("\"id\":" + std::to_string(id) + ",");
        ASSERT_TRUE(r);
        list = *r;
        if (list.find("sim/mouse0/cfg") == std::string::npos) std::this_thread::sleep_for(200ms);
    }
    auto reply = Json::parse(list);
    EXPECT_EQ(reply["name"], "GetDeviceList.callback");
    ASSERT_TRUE(reply["payload"].contains("sim/mouse0/cfg"));
    EXPECT_EQ(reply["payload"]["sim/mouse0/cfg"]["Model"]["ModelID"], "0x00710012");

    auto listed = control(sock, {{"cmd", "list"}});
    EXPECT_EQ(listed["ok"], true);
    bool mouseListed = false;
    for (const auto& d : listed["devices"]) mouseListed |= d["paths"][0] == "sim/mouse0/cfg";
    EXPECT_TRUE(mouseListed) << listed.dump();

    auto pressed = control(sock, {{"cmd", "press"}, {"device", "mouse0"}, {"button", "dpi"}});
    EXPECT_EQ(pressed["ok"], true) << pressed.dump();
    auto event = ws.readUntil("\"DeviceChanged\"");
    ASSERT_TRUE(event);
    auto e = Json::parse(*event);
    EXPECT_EQ(e["payload"]["Device"], "sim/mouse0/cfg");
    auto state = control(sock, {{"cmd", "state"}});
    ASSERT_EQ(state["ok"], true);
    int mode = state["state"]["Mode"];
    EXPECT_EQ(e["payload"]["Info"]["DPILevels"][mode], state["state"]["Modes"][mode]["DPIStage"]);

    // Unplugged, the mouse leaves the list; the other demo devices stay.
    EXPECT_EQ(control(sock, {{"cmd", "unplug"}, {"device", "mouse0"}})["ok"], true);
    bool left = false;
    for (int i = 0; i < 20 && !left; ++i) {
        auto changed = ws.readUntil("\"DeviceListChanged\"");
        ASSERT_TRUE(changed);
        auto payload = Json::parse(*changed)["payload"];
        left = !payload.contains("sim/mouse0/cfg") && !payload.empty();
    }
    EXPECT_TRUE(left) << "the list still holds the unplugged mouse";
    EXPECT_EQ(control(sock, {{"cmd", "nonsense"}})["ok"], false);
}

TEST_F(ProgramTest, DeepNestingIsRefusedAndTheProgramGoesOn) {
    WsClient ws;
    ASSERT_TRUE(ws.connect(port, "/__shell/ws?window=main", page()));
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // A whole frame of nested arrays is no message; one as a payload fails its decode.
    ws.send(deep);
    ws.send(R"({"id":1,"name":"SetDPI","payload":)" + deep + "}");
    auto refused = ws.readUntil("\"id\":1,");
    ASSERT_TRUE(refused) << "the program did not answer";
    EXPECT_THAT(*refused, HasSubstr(R"("name":"error","payload":false)"));
    ws.send(R"({"id":2,"name":"GetSoftwareVersion"})");
    EXPECT_TRUE(ws.readUntil("\"id\":2,"));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the program ended";
}

TEST_F(ProgramTest, OnlyItsOwnHostNameIsServed) {
    const std::string cookie = "TELVIK_TOKEN_" + std::to_string(port) + "=" + token;
    EXPECT_EQ(httpGet(port, "/app.html", {{"Cookie", cookie}, {"Host", "attacker.example:" + std::to_string(port)}}).status,
              403);
    EXPECT_EQ(httpGet(port, "/app.html", {{"Cookie", cookie}, {"Host", "localhost:" + std::to_string(port)}}).status, 200);
}

// CPU time the process has used so far.
std::chrono::milliseconds cpuTime(pid_t pid) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(processFigures(pid).cpu);
}

class ProgramWithFewDescriptors : public ProgramTest {
protected:
    rlim_t fdLimit() const override { return 256; }
};

TEST_F(ProgramWithFewDescriptors, IdleConnectionsBeyondTheLimitLeaveItIdle) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own checks open descriptors (to test whether memory is readable); with
    // none left they report sound objects as broken, so this case only runs in plain builds.
    GTEST_SKIP() << "needs descriptors the sanitizer runtime takes";
#endif
    // Any local process can hold connections open without a token.
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        idle.push_back(fd);
    }
    // Out of descriptors, the accept loop must wait, not spin: over two seconds the program
    // uses a small part of one (a spinning loop uses all of them).
    const auto before = cpuTime(pid);
    std::this_thread::sleep_for(2s);
    EXPECT_LT(cpuTime(pid) - before, 500ms);

    for (int fd : idle) ::close(fd);
    // Once the descriptors are free again, pages are served.
    EXPECT_EQ(httpGet(port, "/app.html", {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}}).status, 200);
}

TEST_F(ProgramTest, SecondStartWithKillEndsBoth) {
    // Without -k a second start hands over its arguments and changes nothing.
    pid_t second = spawnProgram(appdata, {"-demo", "-s", "-shell", "browser"});
    EXPECT_EQ(waitExit(second), 0);
    EXPECT_EQ(httpGet(port, "/app.html", {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}}).status, 200);

    pid_t killer = spawnProgram(appdata, {"-k"});
    EXPECT_EQ(waitExit(killer), 0);
    EXPECT_EQ(waitExit(pid), 0);
    pid = -1;
    EXPECT_FALSE(fs::exists(appdata / "TELVIK" / "browser.url"));
}

}  // namespace
