// telvikctl as a user types it, with no TELVIK running: --demo runs the emulated devices for
// the one command. Wrong command lines give the usage and exit 2; a device that refuses or
// is missing exits 1, with a message that says what to do, in the user's language.
#include <gmock/gmock.h>

#include "tests/ctl/ctl_fixture.hpp"

using namespace telvik;
using namespace telvik::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Starts telvikctl as a child process and checks what its caller gets back: the exit status, the
// standard error and the standard output. Each test makes its own CtlUser, whose temporary folder
// holds the data, the runtime folder and the caught output, so no test sees what another has
// saved. CtlUser::ctl waits for the program to end and returns a CtlRun. The two tests of failing
// commands walk tables of Expect rows; the macro and profile tests run several commands for one
// user, each relying on what the earlier ones left on disk, so their order matters.
struct Expect {
    std::vector<std::string> args;
    int status;
    std::string says;  // on the standard error
};

TEST(CommandLine, WrongCommandLinesGiveUsageAndExitTwo) {
    CtlUser user;
    // The rows cover the command line itself (no subcommand, an unknown option, a missing value)
    // and values checked against the named device. For example 801 is refused for mouse1 because
    // its DPI choices go 800, 1200, and mode 9 because its modes run from 1 to 4. A row must be
    // wrong in one way only, or another message may come first and hide the one it tests.
    const std::vector<Expect> cases = {
        {{}, 2, "no subcommand given"},
        {{"bogus"}, 2, "unknown subcommand \"bogus\""},
        {{"dpi", "--frobnicate"}, 2, "unknown option --frobnicate for dpi"},
        {{"dpi", "mouse1", "800", "--levels"}, 2, "--levels needs a value"},
        {{"--json", "dpi", "mouse1", "800"}, 2, "--json applies to"},
        {{"--demo", "list", "extra"}, 2, "list takes no arguments"},
        {{"--demo", "mode", "mouse1"}, 2, "mode takes a DEVICE and a mode number"},
        {{"--demo", "mode", "mouse1", "9"}, 2, "the mode must be a whole number from 1 to 4, not \"9\""},
        {{"--demo", "dpi", "mouse1", "801"}, 2, "mouse1 offers no 801 DPI; it offers 800 1200"},
        {{"--demo", "dpi", "mouse1", "800", "1600", "--levels", "1,2,3"}, 2, "--levels needs one stage for each of the 4 modes"},
        {{"--demo", "dpi", "mouse1", "800"}, 2, "uses a stage beyond the 1 given; give --levels"},
        {{"--demo", "dpi", "keyboard0", "800"}, 2, "keyboard0 is not a mouse."},
        {{"--demo", "rate", "mouse1", "--usb", "300"}, 2, "--usb must be one of 125Hz 250Hz 500Hz 1000Hz"},
        {{"--demo", "lighting", "mouse1", "Disco"}, 2, "mouse1 has no lighting effect \"Disco\". Its effects: \"Idle\""},
        {{"--demo", "lighting", "mouse1", "OFF", "--speed", "2"}, 2, "the effect \"OFF\" has no speed"},
        {{"--demo", "lighting", "keyboard0", "Audio Dance - Soft"}, 2, "is a music effect: use telvikctl music"},
        {{"--demo", "advanced", "mouse1", "Sleep=1"}, 2, "no setting \"Sleep\""},
        {{"--demo", "advanced", "mouse1", "MoveWakeUp=maybe"}, 2, "MoveWakeUp must be on or off"},
        {{"--demo", "music", "mouse1", "off"}, 2, "mouse1 is not a keyboard."},
        {{"--demo", "upgrade", "keyboard0"}, 2, "add --yes to upgrade"},
        {{"--demo", "keymap", "keyboard0", "write", "x.kpf"}, 2, "keymap takes DEVICE apply FILE.kpf"},
        {{"--demo", "profile", "copy", "x", "y"}, 2, "profile takes export or import"},
        {{"--demo", "macro", "rename", "a", "b"}, 2, "macro takes list"},
    };
    for (const Expect& c : cases) {
        // Failed expectations do not stop the loop, so the joined words tell which command a
        // failure belongs to.
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        CtlRun r = user.ctl(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_THAT(r.err, HasSubstr("Usage: telvikctl"));
        // A script that reads the standard output must not take the usage for data, so the usage
        // may appear on the standard error only.
        EXPECT_EQ(r.out, "") << "a usage error prints nothing for scripts to read";
    }
}

TEST(CommandLine, FailuresExitOneAndSayWhatToDo) {
    CtlUser user;
    // The JSON stops right after "KeySet":, so it cannot be parsed, while its ModelID is the one
    // keyboard0 has; the refusal is therefore about the file and not about a wrong model. The
    // unnamed stream closes at the end of the statement, so the text is on disk before telvikctl
    // reads it.
    std::ofstream(user.root() / "broken.kpf") << "{\"Version\":1,\"ModelID\":\"0x00960025\",\"KeySet\":";
    // The row with status 0 is the counterpart of the failures: a device can be called by its
    // model name as well as by a name such as mouse1. That works only while the name fits one
    // device, and mouse0, which stands for several models, is refused for dpi.
    const std::vector<Expect> cases = {
        {{"--demo", "show", "mouse7"}, 1, "No device is called \"mouse7\". The devices are: keyboard0, mouse0, dongle0, mouse1"},
        {{"--demo", "show", "TELVIK Halcyon W6"}, 0, ""},
        {{"--demo", "music", "keyboard0", "Audio Dance - Soft"}, 1, "start it (telvik -s) and try again"},
        {{"--demo", "macro", "show", "Games", "Jump"}, 1, "There is no macro \"Jump\" in the category \"Games\"."},
        {{"--demo", "keymap", "keyboard0", "apply", (user.root() / "broken.kpf").string()}, 1, "is not a key map file TELVIK can read"},
        {{"--demo", "profile", "export", "Nothing M1", "x.kpf"}, 1, "No model is called \"Nothing M1\"."},
        {{"--demo", "dpi", "mouse0", "800"}, 1, "mouse0 is one of several models (TELVIK Kestrel M12 Standard, TELVIK Kestrel M12 Air)"},
    };
    for (const Expect& c : cases) {
        // Every row needs at least three words, because the second and third are read here without
        // a check.
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        CtlRun r = user.ctl(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.says));
        // Exit 1 means the command line was well formed, so repeating the usage would send the
        // user looking for a typing mistake. The row that succeeds is left out of this check.
        if (c.status == 1) EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Usage:")));
    }
}

TEST(CommandLine, MessagesInTheUsersLanguage) {
    CtlUser user;
    // The fixture drops LC_ALL and LC_MESSAGES from the tester's own environment before it sets
    // these variables, so LANG decides here whatever the tester's locale is.
    CtlRun zh = user.ctl({"--demo", "show", "mouse7"}, {{"LANG", "zh_CN.UTF-8"}});
    EXPECT_EQ(zh.status, 1);
    EXPECT_THAT(zh.err, HasSubstr("没有名为“mouse7”的设备"));
    // LC_ALL comes before LANG, as for every program.
    CtlRun en = user.ctl({"--demo", "show", "mouse7"}, {{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}});
    EXPECT_THAT(en.err, HasSubstr("No device is called"));
}

TEST(CommandLine, HelpForEverySubcommand) {
    CtlUser user;
    CtlRun all = user.ctl({"--help"});
    EXPECT_EQ(all.status, 0);
    // The list comes from the program's own code, so a new subcommand is checked here without a
    // change to the test.
    for (const auto& s : ctl::subcommands()) {
        SCOPED_TRACE(s.name);
        // The line break and two spaces tie the name to the start of a line in the list, so a
        // mention within a sentence does not count.
        EXPECT_THAT(all.out, HasSubstr("\n  " + s.name));
        CtlRun one = user.ctl({s.name, "--help"});
        EXPECT_EQ(one.status, 0);
        EXPECT_THAT(one.out, StartsWith("Usage: telvikctl [--demo] " + s.name));
        EXPECT_EQ(user.ctl({"help", s.name}).out, one.out);
    }
    CtlRun v = user.ctl({"--version"});
    EXPECT_EQ(v.status, 0);
    // The version is written out here, so this line has to change together with the program's.
    EXPECT_THAT(v.out, StartsWith("telvikctl 1.0.13"));
}

TEST(CommandLine, DemoReadsForScripts) {
    CtlUser user;
    CtlRun r = user.ctl({"--demo", "list", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With exceptions turned off, unreadable output gives a discarded value, which is not an
    // object; the next check then fails and prints the output itself.
    Json list = Json::parse(r.out, nullptr, false);
    ASSERT_TRUE(list.is_object()) << r.out;
    std::vector<std::string> names;
    for (const auto& d : list["Devices"]) names.push_back(d["Name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"keyboard0", "mouse0", "dongle0", "mouse1"})) << "wired devices come first";
    CtlRun show = user.ctl({"--demo", "show", "mouse1", "--json"});
    ASSERT_EQ(show.status, 0) << show.err;
    Json m = Json::parse(show.out);
    EXPECT_EQ(m["Data"]["Model"]["ModelID"], "0x00710106");
    EXPECT_EQ(m["DPI"][0]["Value"], 16);
    EXPECT_TRUE(m["Config"].is_object());
    CtlRun text = user.ctl({"--demo", "show", "mouse1"});
    EXPECT_THAT(text.out, HasSubstr("link:        online, battery 74%"));
    EXPECT_THAT(text.out, HasSubstr("DPI stages:  1:800 2:1200 3:1600 4:2400 5:3200"));
}

TEST(CommandLine, TheMacroLibraryRoundTrip) {
    CtlUser user;
    const auto in = user.root() / "hello.kmf", out = user.root() / "back.kmf";
    // One key pressed and released, so Content holds two events. The count is used again after the
    // replacing import.
    std::ofstream(in) << R"({"Version":1,"Name":"Hello","Content":[{"Type":"KeyDown","Name":"H","Code":"0x0B","Lang":""},)"
                         R"({"Type":"KeyUp","Name":"H","Code":"0x0B","Lang":""}]})";
    ASSERT_EQ(user.ctl({"--demo", "macro", "import", "Greetings", in.string()}).status, 0);
    EXPECT_EQ(user.ctl({"--demo", "macro", "list"}).out, "Greetings\n");
    EXPECT_EQ(user.ctl({"--demo", "macro", "list", "Greetings", "--json"}).out, "[\"Hello\"]\n");
    // Importing the same name again must be refused and not overwrite silently; the same command
    // succeeds once --replace is added.
    CtlRun again = user.ctl({"--demo", "macro", "import", "Greetings", in.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("add --replace to replace it"));
    EXPECT_EQ(user.ctl({"--demo", "macro", "import", "Greetings", in.string(), "--replace"}).status, 0);
    CtlRun shown = user.ctl({"--demo", "macro", "show", "Greetings", "Hello", "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Still two events after three imports, so --replace put the new content in place of the old;
    // appending would have given four.
    EXPECT_EQ(Json::parse(shown.out)["Content"].size(), 2u);
    // A relative file name is the caller's, not the back end's working folder.
    ASSERT_EQ(user.ctl({"--demo", "macro", "export", "Greetings", "Hello", "back.kmf"}).status, 0);
    // Only the parsed Content is compared, so the export may differ from the imported file in
    // layout or other fields.
    EXPECT_EQ(Json::parse(CtlUser::slurp(out))["Content"], Json::parse(CtlUser::slurp(in))["Content"]);
    ASSERT_EQ(user.ctl({"--demo", "macro", "delete", "Greetings", "Hello"}).status, 0);
    EXPECT_EQ(user.ctl({"--demo", "macro", "list", "Greetings"}).out, "");
    // Without a macro name the command deletes the category, which must still work once its last
    // macro is gone.
    ASSERT_EQ(user.ctl({"--demo", "macro", "delete", "Greetings"}).status, 0);
    EXPECT_EQ(user.ctl({"--demo", "macro", "list"}).out, "");
}

TEST(CommandLine, ProfileExportAndImport) {
    CtlUser user;
    const auto file = user.root() / "k87.kpf";
    // Without a saved key map the export writes the model's defaults, as the page does.
    ASSERT_EQ(user.ctl({"--demo", "profile", "export", "TELVIK Forge K87", file.string()}).status, 0);
    Json exported = Json::parse(CtlUser::slurp(file));
    EXPECT_EQ(exported["ModelID"], "0x00960025");
    // Changes a single entry, so that the saved file can be told from the model's defaults. The
    // new value has to differ from the default, or the last check would pass without an import.
    exported["KeySet"][0][0]["Value"] = "0x203A";
    std::ofstream(file) << exported.dump();
    ASSERT_EQ(user.ctl({"--demo", "profile", "import", "keyboard0", file.string()}).status, 0);
    // The profile is kept under the ModelID, the same one the export by model name gave, although
    // the import named the device keyboard0.
    Json saved = Json::parse(CtlUser::slurp(user.data() / "accounts/0/devices/0x00960025/profile.kpf"));
    EXPECT_EQ(saved["KeySet"][0][0]["Value"], "0x203A");
}

}  // namespace
