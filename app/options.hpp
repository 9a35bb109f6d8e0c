// Command-line options: Go-style single-dash names (-l zh, -l=zh, --l zh, -s), whole names only.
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
    std::string shell;         // -shell: "desktop", "browser" or empty (the browser shell)
};

struct ParseResult {
    Options options;
    std::optional<int> exitStatus;  // set when the program must end now (usage shown)
};

// Parses argv[1..]. Names match whole (no abbreviations). On a malformed or unknown option
// writes the error and the usage message to `err` and asks for exit status 2; -help writes
// the usage and -version the version text to `out` and ask for exit status 0.
ParseResult parseOptions(int argc, char** argv, std::ostream& out, std::ostream& err);

// One line per option.
void printUsage(std::ostream& out, const char* program);

}  // namespace telvik::app
