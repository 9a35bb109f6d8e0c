// telvikctl on a terminal (tmux stands in for the user's): the upgrade asks first and draws
// its progress as one bar redrawn in place.
#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>

#include "tests/ctl/ctl_fixture.hpp"

using namespace telvik;
using namespace telvik::testing;
using ::testing::HasSubstr;

namespace {

// Each test runs telvikctl in a tmux server of its own and judges it by the text on the screen.
// start() opens the window, shows() polls screen() until a text appears, and TearDown() ends the
// server with whatever still runs in it.
class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves server empty, and TearDown() then has no tmux server to end.
        if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
        server = "telvikctl-test-" + std::to_string(::getpid());
    }
    void TearDown() override {
        if (!server.empty()) (void)std::system(("tmux -L " + server + " kill-server >/dev/null 2>&1").c_str());
    }
    // Starts telvikctl with `args` in a detached tmux window of 120 columns.
    void start(const std::string& args) {
        std::string env;
        // Passed on with -e so that the command in the window uses this test's folders and
        // language.
        for (const auto& e : user.environment({{"TERM", "xterm"}}))
            if (e.rfind("APPDATA=", 0) == 0 || e.rfind("XDG_RUNTIME_DIR=", 0) == 0 || e.rfind("LANG=", 0) == 0) env += " -e '" + e + "'";
        // The escaped \$? reaches the window's shell unexpanded, so it gives telvikctl's own exit
        // status. The sleep keeps the window open; without it the session would end with the
        // command and leave no screen to read.
        const std::string cmd = "tmux -L " + server + " new-session -d -x 120 -y 12" + env + " \"" TELVIKCTL_EXE " " +
                                args + "; echo EXIT=\\$?; sleep 600\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string screen() {
        std::string out;
        if (FILE* p = ::popen(("tmux -L " + server + " capture-pane -p").c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }
    bool shows(const std::string& text) {
        return eventually([&] { return screen().find(text) != std::string::npos; }, std::chrono::seconds(60));
    }

    CtlUser user;
    std::string server;
};

TEST_F(TerminalTest, UpgradeDrawsOneBarInPlace) {
    start("--demo upgrade keyboard0 --yes");
    ASSERT_TRUE(shows("EXIT=")) << screen();
    const std::string s = screen();
    // The full line takes 18 + 40 + 6 = 64 columns, so it fits the 120 of the window without
    // wrapping.
    EXPECT_THAT(s, HasSubstr("Firmware update: [" + std::string(40, '#') + "] 100%"));
    // Redrawn in place: the terminal shows one bar, not a line per step.
    std::size_t bars = 0;
    // Stepping one past each match lets find() move on to the next.
    for (std::size_t at = 0; (at = s.find("Firmware update:", at)) != std::string::npos; ++at) ++bars;
    EXPECT_EQ(bars, 1u) << s;
    EXPECT_THAT(s, HasSubstr("The firmware of keyboard0 is upgraded."));
    EXPECT_THAT(s, HasSubstr("EXIT=0"));
}

TEST_F(TerminalTest, UpgradeAsksFirstAndANoChangesNothing) {
    start("--demo upgrade keyboard0");
    ASSERT_TRUE(shows("[y/N]")) << screen();
    EXPECT_THAT(screen(), HasSubstr("Upgrade the firmware of keyboard0 (TELVIK Forge K87)?"));
    ASSERT_EQ(std::system(("tmux -L " + server + " send-keys n Enter").c_str()), 0);
    ASSERT_TRUE(shows("EXIT=")) << screen();
    EXPECT_THAT(screen(), HasSubstr("Nothing was changed."));
    EXPECT_THAT(screen(), HasSubstr("EXIT=1"));
    // No bar on the screen means that the upgrade never got as far as showing progress.
    EXPECT_THAT(screen(), ::testing::Not(HasSubstr("Firmware update:")));
}

}  // namespace
