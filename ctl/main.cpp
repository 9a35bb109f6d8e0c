// telvikctl: TELVIK's devices from the terminal and from scripts.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "app/version.hpp"
#include "ctl/cli.hpp"
#include "ctl/commands/commands.hpp"
#include "ctl/owner.hpp"
#include "ctl/texts.hpp"

using namespace telvik;

// Argument errors, the version and help are settled before a link is made, so they work with no
// instance running and no device attached.
int main(int argc, char** argv) {
    ctl::Texts tr(ctl::Texts::languageFromEnvironment());
    std::string error;
    ctl::Args args = ctl::parseArgs(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!error.empty()) {
        std::cerr << "telvikctl: " << error << "\n";
        ctl::printUsageLine(std::cerr, ctl::findSubcommand(args.command));
        return ctl::kUsage;
    }
    if (args.version) {
        std::cout << "telvikctl " << app::Version() << "\n";
        return ctl::kDone;
    }
    if (args.command == "help" || args.help) {
        // "help X" looks up X, while a help option looks up the command it came with. When nothing
        // is found the general help is printed.
        const ctl::Subcommand* s = ctl::findSubcommand(args.command == "help" && !args.words.empty() ? args.words[0] : args.command);
        if (s) ctl::printSubcommandHelp(std::cout, *s);
        else ctl::printHelp(std::cout);
        return ctl::kDone;
    }
    if (args.command.empty()) {
        std::cerr << "telvikctl: no subcommand given\n";
        ctl::printUsageLine(std::cerr, nullptr);
        return ctl::kUsage;
    }
    // With an error code, an unreadable working directory gives an empty path instead of an
    // exception.
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    auto link = ctl::lazyLink({args.demo, std::nullopt}, tr);
    // Prompts and progress depend on standard input and standard error, so standard output can be
    // redirected without changing either flag.
    ctl::Context ctx{*link, tr, std::cout, std::cerr, std::cin, ::isatty(0) == 1, ::isatty(2) == 1, cwd};
    int status = ctl::runCommand(args, ctx);
    std::cout.flush();
    link.reset();  // a back end run here stops before the lock is let go
    return status;
}
