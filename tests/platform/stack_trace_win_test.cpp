// The crash report's stack on Windows names the functions on it (the system's symbol reader
// on the program's own symbols), one frame a line, within the frame limit.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/stack_trace.hpp"

namespace {

std::string traceFrom(int frames);

__attribute__((noinline)) std::string telvikTraceInner(int frames) { return traceFrom(frames); }
__attribute__((noinline)) std::string telvikTraceOuter(int frames) { return telvikTraceInner(frames) + ""; }

std::string traceFrom(int frames) {
    const auto path = std::filesystem::temp_directory_path() / ("telvik-trace-" + std::to_string(::GetCurrentProcessId()));
    int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return {};
    telvik::platform::writeStackTrace(fd, frames);
    ::_close(fd);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::filesystem::remove(path);
    return text.str();
}

TEST(StackTraceWindows, NamesTheFunctionsOnTheStackOneFrameALine) {
    telvik::platform::prepareStackTrace();
    const std::string trace = telvikTraceOuter(32);
    EXPECT_NE(trace.find("telvikTraceInner"), std::string::npos) << trace;
    EXPECT_NE(trace.find("telvikTraceOuter"), std::string::npos) << trace;
    EXPECT_EQ(trace.rfind("#0 0x", 0), 0u) << trace;
    EXPECT_EQ(trace.back(), '\n');

    // The limit holds however deep the stack.
    const std::string two = telvikTraceOuter(2);
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2) << two;
}

}  // namespace
