// The crash handler's tests: each faults in a death-test child, which leaves its report in
// the Debug file of a data folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/atomic_file.hpp"

namespace telvik::testing {

class Panic : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The death-test child re-runs this fixture: it must find the parent's folder.
        if (const char* inherited = std::getenv("TELVIK_PANIC_TEST_ROOT")) {
            root = inherited;
            return;
        }
        root = std::filesystem::temp_directory_path() / ("telvik-panic-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "TELVIK");
        // An older dump is replaced.
        ASSERT_EQ(telvik::platform::writeFileAtomic(root / "TELVIK" / "Debug", "old"), "");
        ::setenv("APPDATA", root.c_str(), 1);
        ::setenv("TELVIK_PANIC_TEST_ROOT", root.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("APPDATA");
        ::unsetenv("TELVIK_PANIC_TEST_ROOT");
        std::filesystem::remove_all(root);
    }
    std::string dump() {
        std::string text;
        EXPECT_TRUE(telvik::platform::readFile(root / "TELVIK" / "Debug", text));
        return text;
    }
    std::filesystem::path root;
};

}  // namespace telvik::testing
