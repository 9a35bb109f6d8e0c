// The subcommands: each turns its words into the messages the same action on a page sends,
// and the replies into text (or JSON) for the terminal.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ctl/cli.hpp"
#include "ctl/descriptions.hpp"
#include "ctl/device_names.hpp"
#include "ctl/link.hpp"
#include "ctl/texts.hpp"

namespace telvik::ctl {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

struct Context {
    Link& link;
    const Texts& tr;
    std::ostream& out;
    std::ostream& err;
    std::istream& in;
    bool inTerminal = false;   // the standard input is a terminal (the upgrade may ask)
    bool errTerminal = false;  // the standard error is a terminal (the progress bar)
    std::filesystem::path cwd;  // relative file names are read from here, not the instance's
};

// A command's end before its work is done: the exit status and what to say (usage errors
// are followed by the subcommand's usage line).
struct CommandError {
    int status;
    std::string message;
};

// Runs args.command; the exit status.
int runCommand(const Args& args, Context& ctx);

// ---- shared by the subcommands (command_support.cpp) ----

[[noreturn]] void usage(const std::string& why);
[[noreturn]] void failed(const std::string& why);

// The reply to a request; a broken link ends the command.
Reply ask(Context& ctx, const std::string& name, const std::optional<nlohmann::ordered_json>& payload = {});
// A request whose reply is a flag or a failure text: ends the command unless it is true.
void expectTrue(Context& ctx, const std::string& name, const nlohmann::ordered_json& payload, const std::string& who);

std::vector<NamedDevice> listDevices(Context& ctx);
// The device `word` names, or the command ends with what there is. For a write, a firmware
// upgrade under way ends it first: the device being upgraded has left the list, so a name
// could meet another device.
NamedDevice findDevice(Context& ctx, const std::string& word, bool write = false);
// Ends the command when a firmware upgrade is under way.
void refuseDuringUpgrade(Context& ctx);
// The device's current state (its DeviceData's Info); ends the command when it has none.
nlohmann::ordered_json infoOf(Context& ctx, const NamedDevice& d);
// The ModelID the device's pages use, and its description.
std::string pageModelID(Context& ctx, const NamedDevice& d);
Description descriptionOf(Context& ctx, const NamedDevice& d);
void requireType(Context& ctx, const NamedDevice& d, const std::string& type);

// A whole number in [lo, hi], or a usage error naming `what`.
long long number(const std::string& text, long long lo, long long hi, const std::string& what);
// A file name as the instance must see it: absolute, from the caller's folder.
std::string absolutePath(Context& ctx, const std::string& file);

// The subcommands.
int cmdList(const Args& a, Context& ctx);
int cmdShow(const Args& a, Context& ctx);
int cmdDPI(const Args& a, Context& ctx);
int cmdRate(const Args& a, Context& ctx);
int cmdMode(const Args& a, Context& ctx);
int cmdLighting(const Args& a, Context& ctx);
int cmdAdvanced(const Args& a, Context& ctx);
int cmdReset(const Args& a, Context& ctx);
int cmdMusic(const Args& a, Context& ctx);
int cmdKeymap(const Args& a, Context& ctx);
int cmdProfile(const Args& a, Context& ctx);
int cmdMacro(const Args& a, Context& ctx);
int cmdUpgrade(const Args& a, Context& ctx);
// For the shell completion: device names, or a device's effects (hidden subcommand).
int cmdComplete(const Args& a, Context& ctx);

// The labels the pages show for the settings' codes.
extern const std::vector<std::string> kReportRates;   // 125Hz ... by rate code
extern const std::vector<std::string> kPrimarySleep;  // 10s ...
extern const std::vector<std::string> kDeepSleep;     // 5min ...
extern const std::vector<std::string> kAltitudes;     // 1mm ...
extern const std::vector<std::string> kColours;       // red ... rainbow by Color

}  // namespace telvik::ctl
