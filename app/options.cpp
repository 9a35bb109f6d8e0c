#include "app/options.hpp"

#include <getopt.h>

#include <cstring>
#include <vector>

namespace telvik::app {

namespace {

struct OptionSpec {
    const char* name;
    bool takesValue;
    const char* help;
};

// In the order the usage message lists them (alphabetical, like Go's flag package).
constexpr OptionSpec kOptions[] = {
    {"control", true, "test control socket (demo mode only)"},
    {"demo", false, "run against emulated devices"},
    {"k", false, "kill process"},
    {"l", true, "setting language"},
    {"s", false, "silent mode startup"},
    {"shell", true, "window shell: desktop or browser (default: desktop when a display is present)"},
    {"u", false, "uninstall application"},
};

}  // namespace

void printUsage(std::ostream& err, const char* program) {
    const char* base = std::strrchr(program, '/');
    err << "Usage of " << (base ? base + 1 : program) << ":\n";
    for (const auto& o : kOptions) {
        err << "  -" << o.name;
        if (o.takesValue) err << " string\n    \t";
        else err << (std::strlen(o.name) == 1 ? "\t" : "\n    \t");
        err << o.help << "\n";
    }
}

ParseResult parseOptions(int argc, char** argv, std::ostream& err) {
    ParseResult res;
    std::vector<option> longOpts;
    for (std::size_t i = 0; i < std::size(kOptions); ++i)
        longOpts.push_back({kOptions[i].name, kOptions[i].takesValue ? required_argument : no_argument, nullptr,
                            static_cast<int>(i) + 1});
    longOpts.push_back({"h", no_argument, nullptr, 'h'});
    longOpts.push_back({"help", no_argument, nullptr, 'h'});
    longOpts.push_back({nullptr, 0, nullptr, 0});

    const char* program = argc > 0 ? argv[0] : "telvik";
    // No short options: "-lzh" is an unknown long option, as in Go's flag package.
    // "+" stops at the first argument that is not an option; ":" lets us word the errors.
    optind = 0;
    opterr = 0;
    int c;
    while ((c = getopt_long_only(argc, argv, "+:", longOpts.data(), nullptr)) != -1) {
        if (c == 'h') {
            printUsage(err, program);
            res.exitStatus = 0;
            return res;
        }
        if (c == '?' || c == ':') {
            const char* arg = (optind > 0 && optind <= argc) ? argv[optind - 1] : "";
            if (c == ':') err << "flag needs an argument: " << arg << "\n";
            else err << "flag provided but not defined: " << arg << "\n";
            printUsage(err, program);
            res.exitStatus = 2;
            return res;
        }
        const OptionSpec& spec = kOptions[c - 1];
        std::string name = spec.name;
        if (name == "l") res.options.language = optarg;
        else if (name == "s") res.options.silent = true;
        else if (name == "k") res.options.kill = true;
        else if (name == "u") res.options.uninstall = true;
        else if (name == "demo") res.options.demo = true;
        else if (name == "control") res.options.control = optarg;
        else if (name == "shell") res.options.shell = optarg;
    }
    return res;
}

}  // namespace telvik::app
