// Command-line options: Go-style single-dash names (-l zh, -l=zh, --l zh, -s).
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace telvik::app {

struct Options {
    std::string language;      // -l
    bool silent = false;       // -s
    bool kill = false;         // -k
    bool uninstall = false;    // -u
    bool demo = false;         // -demo: run against emulated devices
    std::string control;       // -control: test control socket, demo mode only
    std::string shell;         // -shell: "desktop", "browser" or empty (desktop when a display is present)
};

struct ParseResult {
    Options options;
    std::optional<int> exitStatus;  // set when the program must end now (usage shown)
};

// Parses argv[1..]; on a malformed or unknown option writes the error and the usage
// message to `err` and asks for exit status 2 (0 for -h / -help).
ParseResult parseOptions(int argc, char** argv, std::ostream& err);

void printUsage(std::ostream& err, const char* program);

}  // namespace telvik::app
