// Command-line syntax of the program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/options.hpp"

using telvik::app::parseOptions;

namespace {

telvik::app::ParseResult parse(std::vector<std::string> args, std::string* errOut = nullptr) {
    args.insert(args.begin(), "telvik");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream err;
    auto r = parseOptions(static_cast<int>(args.size()), argv.data(), err);
    if (errOut) *errOut = err.str();
    return r;
}

}  // namespace

TEST(Options, AcceptsTheSingleDashForms) {
    for (auto args : std::vector<std::vector<std::string>>{{"-l", "zh"}, {"-l=zh"}, {"--l", "zh"}, {"--l=zh"}}) {
        auto r = parse(args);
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
    for (auto args : std::vector<std::vector<std::string>>{{"-lzh"}, {"-x"}, {"-l"}, {"-s=1"}}) {
        std::string err;
        auto r = parse(args, &err);
        ASSERT_TRUE(r.exitStatus) << args[0];
        EXPECT_EQ(*r.exitStatus, 2) << args[0];
        for (const char* help : {"setting language", "silent mode startup", "kill process", "uninstall application"})
            EXPECT_NE(err.find(help), std::string::npos) << help;
        EXPECT_NE(err.find("Usage of telvik:"), std::string::npos);
    }
}

TEST(Options, NoArgumentsIsANormalRun) {
    auto r = parse({});
    EXPECT_FALSE(r.exitStatus);
    EXPECT_TRUE(r.options.language.empty());
    EXPECT_FALSE(r.options.silent || r.options.kill || r.options.uninstall || r.options.demo);
}
