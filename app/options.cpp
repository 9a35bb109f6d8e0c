#include "app/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/version.hpp"

namespace telvik::app {

namespace {

struct OptionSpec {
    const char* name;
    const char* value;  // the value's placeholder in the usage text; nullptr for a flag
    const char* help;
    const char* alias = nullptr;
};

// In the order the usage message lists them (alphabetical, like Go's flag package).
constexpr OptionSpec kOptions[] = {
    {"control", "path", "test control socket (demo mode only)"},
    {"demo", nullptr, "run against emulated devices"},
    {"help", nullptr, "show this help and exit", "h"},
    {"k", nullptr, "kill process"},
    {"l", "string", "setting language"},
    {"s", nullptr, "silent mode startup"},
    {"shell", "name", "window shell: desktop (the default where a display is present) or browser"},
    {"u", nullptr, "uninstall application"},
    {"version", nullptr, "show the version and exit"},
};

std::string usageLabel(const OptionSpec& o) {
    std::string label = std::string("-") + o.name;
    if (o.alias) label += std::string(", -") + o.alias;
    if (o.value) label += std::string(" ") + o.value;
    return label;
}

// The option name as typed: without its one or two leading dashes and any "=value".
std::string_view typedName(std::string_view token) {
    if (token.starts_with("--")) token.remove_prefix(2);
    else if (token.starts_with("-")) token.remove_prefix(1);
    return token.substr(0, token.find('='));
}

const OptionSpec* findExact(std::string_view name) {
    for (const auto& o : kOptions)
        if (name == o.name || (o.alias && name == o.alias)) return &o;
    return nullptr;
}

}  // namespace

void printUsage(std::ostream& out, const char* program) {
    const char* base = std::strrchr(program, '/');
    out << "Usage of " << (base ? base + 1 : program) << ":\n";
    std::size_t width = 0;
    for (const auto& o : kOptions) width = std::max(width, usageLabel(o).size());
    for (const auto& o : kOptions) {
        std::string label = usageLabel(o);
        out << "  " << label << std::string(width - label.size() + 3, ' ') << o.help << "\n";
    }
}

ParseResult parseOptions(int argc, char** argv, std::ostream& out, std::ostream& err) {
    ParseResult res;
    std::vector<option> longOpts;
    std::vector<const OptionSpec*> specOf;  // by getopt's index
    for (const auto& o : kOptions) {
        for (const char* name : {o.name, o.alias}) {
            if (!name) continue;
            longOpts.push_back({name, o.value ? required_argument : no_argument, nullptr, 1});
            specOf.push_back(&o);
        }
    }
    longOpts.push_back({nullptr, 0, nullptr, 0});

    const char* program = argc > 0 ? argv[0] : "telvik";
    auto refuse = [&](std::string_view message, std::string_view token) {
        err << message << token << "\n";
        printUsage(err, program);
        res.exitStatus = 2;
        return res;
    };
    // No short options: "-lzh" is an unknown long option, as in Go's flag package.
    // "+" stops at the first argument that is not an option; ":" lets us word the errors.
    optind = 0;
    opterr = 0;
    for (;;) {
        // Every option is one long option of its own, so the token read is argv[at].
        const int at = optind == 0 ? 1 : optind;
        int index = -1;
        const int c = getopt_long_only(argc, argv, "+:", longOpts.data(), &index);
        if (c == -1) break;
        const std::string_view token = at < argc ? argv[at] : "";
        const std::string_view name = typedName(token);
        const OptionSpec* spec = findExact(name);
        // getopt accepts any unambiguous prefix ("-d" for -demo); we take whole names only.
        if (!spec || (c != '?' && c != ':' && spec != specOf[index]))
            return refuse("flag provided but not defined: ", token);
        // A value given to a flag that takes none ("-s=1") is ':' from some getopt versions.
        if (c == ':' && spec->value) return refuse("flag needs an argument: ", token);
        if (c == '?' || c == ':') return refuse("bad flag syntax: ", token);

        const std::string_view canonical = spec->name;
        if (canonical == "help") {
            printUsage(out, program);
            res.exitStatus = 0;
            return res;
        }
        if (canonical == "version") {
            out << AppName << " " << Version() << "\n";
            res.exitStatus = 0;
            return res;
        }
        if (canonical == "l") res.options.language = optarg;
        else if (canonical == "s") res.options.silent = true;
        else if (canonical == "k") res.options.kill = true;
        else if (canonical == "u") res.options.uninstall = true;
        else if (canonical == "demo") res.options.demo = true;
        else if (canonical == "control") res.options.control = optarg;
        else if (canonical == "shell") res.options.shell = optarg;
    }
    return res;
}

}  // namespace telvik::app
