// The crash handler's tests: each faults in a death-test child, which leaves its report in
// the Debug file of a data folder of its own.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <optional>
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
        root = std::filesystem::temp_directory_path() / ("telvik-panic-" + std::to_string(processId()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "TELVIK");
        // An older dump is replaced.
        ASSERT_EQ(telvik::platform::writeFileAtomic(root / "TELVIK" / "Debug", "old"), "");
        if (const char* appdata = std::getenv("APPDATA")) appdata_ = appdata;
        setEnv("APPDATA", root.string().c_str());
        setEnv("TELVIK_PANIC_TEST_ROOT", root.string().c_str());
    }
    void TearDown() override {
        if (appdata_) {
            setEnv("APPDATA", appdata_->c_str());
        } else {
            unsetEnv("APPDATA");
        }
        unsetEnv("TELVIK_PANIC_TEST_ROOT");
        std::filesystem::remove_all(root);
    }
    std::string dump() {
        std::string text;
        EXPECT_TRUE(telvik::platform::readFile(root / "TELVIK" / "Debug", text));
        return text;
    }
    std::filesystem::path root;

private:
#ifdef _WIN32
    static unsigned long processId() { return ::GetCurrentProcessId(); }
    static void setEnv(const char* name, const char* value) { ::_putenv_s(name, value); }
    static void unsetEnv(const char* name) { ::_putenv_s(name, ""); }
#else
    static long processId() { return ::getpid(); }
    static void setEnv(const char* name, const char* value) { ::setenv(name, value, 1); }
    static void unsetEnv(const char* name) { ::unsetenv(name); }
#endif
    std::optional<std::string> appdata_;
};

}  // namespace telvik::testing
