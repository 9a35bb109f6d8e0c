#include "tests/support/program.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace telvik::testing {

ProcessFigures processFigures(pid_t pid) {
    ProcessFigures f;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return f;
    // Fields from the third on: state is 3, utime 14, stime 15, num_threads 20, rss 24 (pages).
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 24 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
        if (i == 20) f.threads = std::stol(field);
        if (i == 24) f.rssKiB = std::stol(field) * (::sysconf(_SC_PAGESIZE) / 1024);
    }
    f.cpu = std::chrono::microseconds((utime + stime) * 1000000 / static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK)));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0) f.anonKiB = std::stol(line.substr(8));
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Private_Dirty:", 0) == 0) f.privateKiB = std::stol(line.substr(14));
    return f;
}

}  // namespace telvik::testing
