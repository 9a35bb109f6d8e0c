// Command-line syntax of the program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/version.hpp"

using telvik::app::parseOptions;

namespace {

// Feeds argument lists to parseOptions and checks what comes back: the options, an optional exit
// status, and the text written to the two streams. parse builds argc and argv as main would
// receive them and passes the stream text on only through the pointers it is given. An empty
// exitStatus means a normal run, while a set one means stop with that code. lines splits the help
// text so that each option can be checked on its own line.
telvik::app::ParseResult parse(std::vector<std::string> args, std::string* errOut = nullptr,
                               std::string* outOut = nullptr) {
    // The program name takes slot 0, where the parser expects no option. It must go in before the
    // pointers are taken, because the insertion moves the strings.
    args.insert(args.begin(), "telvik");
    std::vector<char*> argv;
    // The pointers lead into this function's own copy of the list, so args must not change until
    // parsing is done.
    for (auto& a : args) argv.push_back(a.data());
    // As in main, argv[argc] is null and not counted: {"-l", "zh"} gives argc 3 and four entries
    // in argv.
    argv.push_back(nullptr);
    std::ostringstream out, err;
    auto r = parseOptions(static_cast<int>(args.size()), argv.data(), out, err);
    if (errOut) *errOut = err.str();
    if (outOut) *outOut = out.str();
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // A final newline adds no empty entry, so "a\nb\n" gives two lines. The line count in the help
    // test relies on this.
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace

TEST(Options, AcceptsTheSingleDashForms) {
    for (auto args : std::vector<std::vector<std::string>>{{"-l", "zh"}, {"-l=zh"}, {"--l", "zh"}, {"--l=zh"}}) {
        auto r = parse(args);
        // This tests whether a status is present, not its value: a status of 0 would fail here
        // too.
        EXPECT_FALSE(r.exitStatus) << args[0];
        EXPECT_EQ(r.options.language, "zh") << args[0];
    }
    auto r = parse({"-s", "-k", "--u", "-demo", "-control", "/tmp/x.sock"});
    ASSERT_FALSE(r.exitStatus);
    EXPECT_TRUE(r.options.silent);
    EXPECT_TRUE(r.options.kill);
    EXPECT_TRUE(r.options.uninstall);
    EXPECT_TRUE(r.options.demo);
    EXPECT_EQ(r.options.control, "/tmp/x.sock");
}

TEST(Options, MalformedOrUnknownPrintsUsageAndExits2) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    // Prefixes that getopt alone would take for -demo, -control, -help, -version and -k are
    // refused like unknown names: a typo must not silently start another mode.
    const std::vector<Case> cases = {
        {{"-lzh"}, "flag provided but not defined: -lzh"},
        {{"-x"}, "flag provided but not defined: -x"},
        {{"-l"}, "flag needs an argument: -l"},
        {{"-s=1"}, "bad flag syntax: -s=1"},
        {{"-demo=true"}, "bad flag syntax: -demo=true"},
        {{"-d"}, "flag provided but not defined: -d"},
        {{"-dem"}, "flag provided but not defined: -dem"},
        {{"--de"}, "flag provided but not defined: --de"},
        {{"-c", "/tmp/x.sock"}, "flag provided but not defined: -c"},
        {{"-cont=/tmp/x.sock"}, "flag provided but not defined: -cont=/tmp/x.sock"},
        {{"-c"}, "flag provided but not defined: -c"},
        {{"-he"}, "flag provided but not defined: -he"},
        {{"-v"}, "flag provided but not defined: -v"},
        {{"-vers"}, "flag provided but not defined: -vers"},
        {{"-lang", "zh"}, "flag provided but not defined: -lang"},
        {{"-demo", "-k", "-ki"}, "flag provided but not defined: -ki"},
    };
    for (const auto& c : cases) {
        // Only a label for failures; the refused argument may stand earlier, as in {"-c",
        // "/tmp/x.sock"}.
        const std::string& last = c.args.back();
        std::string err, out;
        auto r = parse(c.args, &err, &out);
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(r.exitStatus) << last;
        EXPECT_EQ(*r.exitStatus, 2) << last;
        // The error comes first and the usage text after it, so only the part before the first
        // newline is compared.
        EXPECT_EQ(err.substr(0, err.find('\n')), c.firstLine);
        for (const char* help : {"setting language", "silent mode startup", "kill process", "uninstall application"})
            EXPECT_NE(err.find(help), std::string::npos) << help;
        EXPECT_NE(err.find("Usage of telvik:"), std::string::npos);
        EXPECT_EQ(out, "") << last;
    }
}

TEST(Options, WholeNamesAreAccepted) {
    for (auto flag : {"-demo", "--demo"}) {
        std::string err;
        auto r = parse({flag, "-control=/tmp/x.sock"}, &err);
        ASSERT_FALSE(r.exitStatus) << flag << ": " << err;
        EXPECT_TRUE(r.options.demo);
        EXPECT_EQ(r.options.control, "/tmp/x.sock");
    }
}

TEST(Options, VersionPrintsTheVersionAndExits0) {
    for (auto flag : {"-version", "--version"}) {
        std::string out, err;
        // The extra -demo shows that a further option does not keep the version from being
        // printed.
        auto r = parse({flag, "-demo"}, &err, &out);
        // An empty optional never equals 0, so this also fails if parsing asked for a normal run.
        ASSERT_EQ(r.exitStatus, 0) << flag;
        EXPECT_EQ(out, std::string("TELVIK ") + telvik::app::Version() + "\n");
        EXPECT_EQ(err, "");
    }
}

TEST(Options, HelpListsEveryOptionOnOneLineAndExits0) {
    for (auto flag : {"-help", "--help", "-h"}) {
        std::string out, err;
        auto r = parse({flag}, &err, &out);
        ASSERT_EQ(r.exitStatus, 0) << flag;
        EXPECT_EQ(err, "");
        auto text = lines(out);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text[0], "Usage of telvik:");
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"-control path", "test control socket"}, {"-demo", "emulated devices"},
            {"-help, -h", "show this help"},          {"-k", "kill process"},
            {"-l string", "setting language"},        {"-s", "silent mode startup"},
            {"-shell name", "window shell"},          {"-u", "uninstall application"},          {"-version", "show the version"}};
        // Nine options and the title make ten lines. A new option needs a row in expected, or this
        // fails.
        ASSERT_EQ(text.size(), expected.size() + 1) << out;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& line = text[i + 1];
            // rfind from position 0 can match only at the start of the line. The space after the
            // name keeps "-s" from matching the "-shell name" line.
            EXPECT_EQ(line.rfind("  " + expected[i].first + " ", 0), 0u) << line;
            EXPECT_NE(line.find(expected[i].second), std::string::npos) << line;
        }
    }
}

TEST(Options, NoArgumentsIsANormalRun) {
    auto r = parse({});
    EXPECT_FALSE(r.exitStatus);
    EXPECT_TRUE(r.options.language.empty());
    EXPECT_FALSE(r.options.silent || r.options.kill || r.options.uninstall || r.options.demo);
}
