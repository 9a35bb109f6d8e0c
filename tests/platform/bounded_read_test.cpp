// Whole-file reads: a file read to its end whatever size fstat gave, within the limit.
#include "platform/bounded_read.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using telvik::platform::readRegularFile;

TEST(BoundedRead, ReadsToTheEndWhetherTheSizeWasKnownOrNot) {
    const fs::path file = fs::temp_directory_path() / ("telvik-bounded-read-" + std::to_string(::getpid()));
    const std::string text(100000, 'x');
    std::ofstream(file, std::ios::binary) << text;
    struct Case {
        fs::path path;
        std::uint64_t limit;
        bool ok;
    } cases[] = {
        {file, text.size(), true},       // exactly at the limit
        {file, text.size() - 1, false},  // one byte over
        // /proc files say 0 bytes and hold more: read on past the size fstat gave.
        {"/proc/self/status", 1 << 20, true},
        {"/proc/self/status", 10, false},
    };
    for (const Case& c : cases) {
        std::string out;
        const std::string err = readRegularFile(c.path, c.limit, out);
        EXPECT_EQ(err.empty(), c.ok) << c.path << " limit " << c.limit << ": " << err;
        if (!c.ok) {
            EXPECT_TRUE(out.empty());
        } else if (c.path == file) {
            EXPECT_EQ(out, text);
        } else {
            EXPECT_EQ(out.rfind("Name:", 0), 0u);
            EXPECT_EQ(out.back(), '\n');
        }
    }
    fs::remove(file);
}
