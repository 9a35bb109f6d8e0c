/*
 * Looks up a subcommand's function by name, runs it and turns a CommandError thrown anywhere below
 * it into a message and an exit status. Other exceptions pass through to the caller. The hidden
 * completion command is here too and prints bare words for a shell to read.
 */
#include "ctl/commands/commands.hpp"

#include <map>

namespace telvik::ctl {

int cmdComplete(const Args& a, Context& ctx) {
    // "__complete devices" and "__complete effects DEVICE [music]": one word a line.
    if (a.words.empty()) return kUsage;
    auto devices = listDevices(ctx);
    if (a.words[0] == "devices") {
        for (const auto& d : devices) ctx.out << d.name << "\n";
        return kDone;
    }
    if (a.words[0] == "effects" && a.words.size() >= 2) {
        Resolution res = resolveDevice(devices, a.words[1]);
        // Unlike findDevice, this ends without a message when the word names no device.
        if (!res.device) return kFailed;
        const bool music = a.words.size() > 2 && a.words[2] == "music";
        // Values above 100 are the music effects, so the comparison keeps one group or the other.
        for (const auto& e : descriptionOf(ctx, *res.device).effects)
            if ((e.value > 100) == music) ctx.out << e.name << "\n";
        return kDone;
    }
    return kUsage;
}

int runCommand(const Args& args, Context& ctx) {
    // The names have to match the rows of the table behind subcommands(), with __complete added.
    static const std::map<std::string, int (*)(const Args&, Context&)> table = {
        {"list", cmdList},         {"show", cmdShow},         {"dpi", cmdDPI},         {"rate", cmdRate},
        {"mode", cmdMode},         {"lighting", cmdLighting}, {"advanced", cmdAdvanced}, {"reset", cmdReset},
        {"music", cmdMusic},       {"keymap", cmdKeymap},     {"profile", cmdProfile}, {"macro", cmdMacro},
        {"upgrade", cmdUpgrade},   {"__complete", cmdComplete}};
    auto it = table.find(args.command);
    if (it == table.end()) {
        printUsageLine(ctx.err, nullptr);
        return kUsage;
    }
    try {
        return it->second(args, ctx);
    } catch (const CommandError& e) {
        ctx.err << "telvikctl: " << e.message << "\n";
        // The lookup gives null for __complete, which then gets the general line.
        if (e.status == kUsage) printUsageLine(ctx.err, findSubcommand(args.command));
        return e.status;
    }
}

}  // namespace telvik::ctl
