// telvikctl's command line: the subcommands with their synopses and help texts (the man page
// is made from the same texts at build), and the split of the arguments into the
// subcommand, its words and its options.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace telvik::ctl {

struct Subcommand {
    std::string name;
    std::string synopsis;                // the words after the name
    std::string summary;                 // one line
    std::vector<std::string> details;    // lines of --help
    std::map<std::string, bool> options;  // "--levels" -> takes a value
    bool reads = false;                   // --json applies
};

const std::vector<Subcommand>& subcommands();
const Subcommand* findSubcommand(const std::string& name);

struct Args {
    bool json = false;
    bool demo = false;
    bool help = false;
    bool version = false;
    std::string command;                       // empty: none given
    std::vector<std::string> words;            // after the subcommand
    std::map<std::string, std::string> options;  // "--levels" -> "1,2,3,4" ("" for a switch)
    bool has(const std::string& o) const { return options.contains(o); }
    std::string option(const std::string& o) const {
        auto it = options.find(o);
        return it == options.end() ? std::string() : it->second;
    }
};

// Splits argv[1..]; a malformed line gives the reason in `error` (then exit 2).
Args parseArgs(const std::vector<std::string>& argv, std::string& error);

void printHelp(std::ostream& out);
void printSubcommandHelp(std::ostream& out, const Subcommand& s);
// "Usage: telvikctl dpi DEVICE STAGE..." and where to read more.
void printUsageLine(std::ostream& out, const Subcommand* s);

}  // namespace telvik::ctl
