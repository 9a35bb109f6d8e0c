// Helper programs started without waiting for them: they run with their arguments as given,
// are not this program's children (no thread of it waits to reap them), and what cannot be
// started says why.
#include "platform/process.hpp"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "tests/support/eventually.hpp"

namespace fs = std::filesystem;
using namespace telvik;

namespace {

TEST(SpawnDetached, TheProgramRunsWithItsArgumentsAndIsNotOurChild) {
    const fs::path dir = fs::temp_directory_path() / ("telvik-spawn-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path out = dir / "out";
    // The argument with a space and a quote reaches the program as one argument, as written.
    ASSERT_EQ(platform::spawnDetached({"sh", "-c", "printf '%s|%s' \"$1\" \"$PPID\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh",
                                       "a b'c", out.string()}),
              "");
    ASSERT_TRUE(telvik::testing::eventually([&] { return fs::exists(out); })) << "the program did not run";
    std::string text;
    ASSERT_TRUE(platform::readFile(out, text));
    const auto bar = text.find('|');
    ASSERT_NE(bar, std::string::npos) << text;
    EXPECT_EQ(text.substr(0, bar), "a b'c");
    EXPECT_NE(text.substr(bar + 1), std::to_string(::getpid())) << "the program is this process's child";
    fs::remove_all(dir);
}

TEST(SpawnDetached, WhatCannotStartSaysWhy) {
    struct Case {
        std::vector<std::string> argv;
        std::string failure;
    } cases[] = {
        {{}, "no program"},
        {{"telvik-no-such-program"}, "telvik-no-such-program: not found"},
        {{"/bin/sh"}, "/bin/sh: not found"},  // a path is never run: only a name looked up on PATH
    };
    for (const auto& c : cases) EXPECT_EQ(platform::spawnDetached(c.argv), c.failure);
}

}  // namespace
