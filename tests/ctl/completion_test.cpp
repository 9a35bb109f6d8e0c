// The shell completion completes subcommands, device names and a device's effects, asking
// telvikctl (here with --demo, so the emulated devices) for the names.
#include <gmock/gmock.h>

#include "tests/ctl/ctl_fixture.hpp"

using namespace telvik;
using namespace telvik::testing;
using ::testing::Contains;
using ::testing::Not;

namespace {

// What bash completes for the words typed (the last one being completed).
std::vector<std::string> bashCompletes(const CtlUser& user, const std::string& typed) {
    // The typed words go unquoted into the array, so bash splits and unquotes them as it would at
    // the prompt. "telvikctl li" gives two words and COMP_CWORD 1, the word being completed.
    const std::string script = "source '" TELVIK_SOURCE_DIR "/ctl/completion/telvikctl.bash'; COMP_WORDS=(" + typed +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _telvikctl; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const std::string out = (user.root() / "completion.txt").string();
    // The completion runs telvikctl by name, so the folder of the built program comes first in
    // PATH, ahead of an installed one.
    const std::string dir = std::filesystem::path(TELVIKCTL_EXE).parent_path().string();
    pid_t pid = user.spawn("/bin/bash", {"-c", script}, {{"PATH", dir + ":/usr/bin:/bin"}}, out);
    // The output file is read only after bash has ended. A failure is recorded here, but the
    // function goes on and returns what was printed.
    EXPECT_EQ(CtlUser::waitFor(pid, std::chrono::seconds(60)), 0);
    std::vector<std::string> words;
    std::istringstream lines(CtlUser::slurp(out));
    // With no candidates printf still prints one empty line; dropping it gives an empty list.
    for (std::string l; std::getline(lines, l);)
        if (!l.empty()) words.push_back(l);
    return words;
}

TEST(Completion, BashCompletesSubcommandsDevicesAndEffects) {
    CtlUser user;
    EXPECT_EQ(bashCompletes(user, "telvikctl li"), (std::vector<std::string>{"list", "lighting"}));
    auto devices = bashCompletes(user, "telvikctl --demo show ''");
    EXPECT_EQ(devices, (std::vector<std::string>{"keyboard0", "mouse0", "dongle0", "mouse1"}));
    // Effect names with spaces come quoted for the shell.
    auto effects = bashCompletes(user, "telvikctl --demo lighting keyboard0 R");
    EXPECT_EQ(effects, (std::vector<std::string>{"Rainbow\\ Wave", "Ripple", "Reactive", "Raindrops"}));
    auto music = bashCompletes(user, "telvikctl --demo music keyboard0 ''");
    EXPECT_THAT(music, Contains("off"));
    EXPECT_THAT(music, Contains("Audio\\ Dance\\ -\\ Soft"));
    // Completion for music must keep to what music accepts, not offer every effect name.
    EXPECT_THAT(music, Not(Contains("Breathing")));
    // The value after an option is completed too, as bare numbers without the Hz.
    EXPECT_EQ(bashCompletes(user, "telvikctl --demo rate mouse1 --usb ''"), (std::vector<std::string>{"125", "250", "500", "1000"}));
}

// With -n zsh reads the script without running it, so this finds syntax errors but does not check
// what is completed.
TEST(Completion, TheZshCompletionParses) {
    CtlUser user;
    if (!std::filesystem::exists("/usr/bin/zsh") && !std::filesystem::exists("/bin/zsh")) GTEST_SKIP() << "zsh is not installed";
    pid_t pid = user.spawn(std::filesystem::exists("/usr/bin/zsh") ? "/usr/bin/zsh" : "/bin/zsh",
                           {"-n", TELVIK_SOURCE_DIR "/ctl/completion/_telvikctl"});
    EXPECT_EQ(CtlUser::waitFor(pid, std::chrono::seconds(30)), 0);
}

}  // namespace
