/*
 * Keeps one table of subcommands and uses it both to split the command line and to print the help,
 * so the two agree on names and options. parseArgs walks the arguments once: the first plain word
 * picks a row of the table, and that row decides which options are accepted after it. The result
 * is an Args value whose strings are still unchecked; the numbers and device names in them are
 * left to the command functions. The table is built on first use and then only read, so pointers
 * to its rows can be kept.
 */
#include "ctl/cli.hpp"

#include <cctype>

namespace telvik::ctl {

namespace {

// A row is filled by position: name, synopsis, summary, details, options, reads. A row that leaves
// out the last one does not accept --json. In options, true means that a value follows and false
// means a switch; an option missing here is refused by parseArgs. A new name also needs an entry
// in runCommand's map, or it parses and then ends with the general usage line. The printers add
// the full stop after the summary, so the text here has none.
std::vector<Subcommand> table() {
    return {
        {"list", "", "the devices, and those attached that cannot be used with the reason",
         {"Each device has a short name (mouse0, keyboard0, dongle0, boot0 for a device in its",
          "boot loader) that every other subcommand takes; the model name, the ModelID or the",
          "device key do too where they name one device."},
         {},
         true},
        {"show", "DEVICE", "everything the pages show of a device",
         {"Firmware, mode, DPI stages and the stage of each mode, report rates, lighting,",
          "advanced settings, and the link and battery of a wireless mouse."},
         {},
         true},
        {"dpi", "DEVICE [STAGE...] [--levels L1,L2,L3,L4]", "set a mouse's DPI stages",
         {"STAGE is a resolution the mouse's sensor offers (e.g. 800 1600 3200), one to eight of",
          "them; without any the stages stay as they are. --levels gives the stage (counted from",
          "1) of each mode; without it each mode keeps its stage."},
         {{"--levels", true}}},
        {"rate", "DEVICE [--usb HZ] [--wireless HZ] [--mode N]", "set a mouse's report rates",
         {"HZ is 125, 250, 500 or 1000; the rates are those of the current mode, or of mode N",
          "(counted from 1)."},
         {{"--usb", true}, {"--wireless", true}, {"--mode", true}}},
        {"mode", "DEVICE N", "switch a mouse to its mode N (counted from 1)", {}, {}},
        {"lighting", "DEVICE EFFECT [--brightness 0-4] [--speed 0-4] [--colour C] [--direction 0|1]",
         "set the lighting effect of a mouse or keyboard",
         {"EFFECT is an effect's name as the device's page lists it in English (e.g. Breathing;",
          "\"telvikctl show DEVICE\" lists them) or its number. C is red, green, blue, pink, yellow,",
          "cyan, white, rainbow or 0-7. Brightness, speed, colour and direction apply where the",
          "effect has them; what is not given stays as it is."},
         {{"--brightness", true}, {"--speed", true}, {"--colour", true}, {"--color", true}, {"--direction", true}}},
        {"advanced", "DEVICE KEY=VALUE...", "change a mouse's advanced settings",
         {"KEY is WLPrimarySleep or BLEPrimarySleep (10s 30s 60s 120s 180s 300s 600s),",
          "WLDeepSleep or BLEDeepSleep (5min 10min 15min 20min 30min 40min 60min), SilentAltitude",
          "(1mm 2mm 3mm 4mm), UltraLowDelay, UltraLowPower, RippleControl or MoveWakeUp (on off)."},
         {}},
        {"reset", "DEVICE", "restore a device's defaults",
         {"As \"Device Reset\" on the mouse page: the saved key map of the model goes back to its",
          "defaults and the device restores its own."},
         {}},
        {"keymap", "DEVICE apply FILE.kpf", "write a key map file to a device",
         {"As \"Profile Apply\" after an import on the device's page: the file becomes the model's",
          "saved key map and is written to the device."},
         {}},
        {"profile", "export|import MODEL FILE", "export or import a model's saved key map",
         {"MODEL is a model name, a ModelID or a device's name. Import saves the file as the",
          "model's key map without writing it to a device (see keymap)."},
         {}},
        {"macro", "list [CATEGORY] | show CATEGORY NAME | import CATEGORY FILE [--name NAME] [--replace] |"
                  " export CATEGORY NAME FILE | delete CATEGORY [NAME]",
         "the macro library",
         {"list gives the categories, or the macros of one; delete without NAME removes the whole",
          "category. An import into a category that does not exist creates it; a macro of the",
          "same name is replaced only with --replace."},
         {{"--name", true}, {"--replace", false}},
         true},
        {"upgrade", "DEVICE [--yes]", "upgrade a device's firmware with the image TELVIK ships",
         {"Asks first unless --yes is given (needed when not on a terminal). Shows a progress bar",
          "on a terminal, else one percentage a line. For a wireless mouse its receiver is",
          "upgraded."},
         {{"--yes", false}}},
        {"music", "DEVICE EFFECT|off [--gain G] [--smooth S]", "music lighting of a keyboard",
         {"EFFECT is one of the keyboard's music effects (e.g. \"Audio Dance - Soft\") or its",
          "number; G is 0.5 to 2 (default 1), S 4 to 12 (default 8). off ends it and lights the",
          "keyboard with its first ordinary effect. Needs TELVIK running."},
         {{"--gain", true}, {"--smooth", true}}},
    };
}

}  // namespace

const std::vector<Subcommand>& subcommands() {
    // Built once, on the first call, and not changed afterwards, which keeps the addresses that
    // findSubcommand gives out valid.
    static const std::vector<Subcommand> t = table();
    return t;
}

// The match is exact, letter case included. Null means no row, which is also the answer for help
// and __complete, so callers test it before use; printUsageLine takes the null as it is.
const Subcommand* findSubcommand(const std::string& name) {
    for (const auto& s : subcommands())
        if (s.name == name) return &s;
    return nullptr;
}

// One pass from left to right, with sub as the state: until a subcommand has been seen just the
// global flags are known, so "--levels 1,2 dpi" fails while "--demo dpi" works. On a mistake it
// sets error and returns what it has so far, which is not fit to run. A success does not clear
// error, so a caller that tests it passes an empty string. How many words a subcommand needs is
// not checked here.
Args parseArgs(const std::vector<std::string>& argv, std::string& error) {
    Args a;
    const Subcommand* sub = nullptr;
    bool words = false;  // after "--" everything is a word
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& w = argv[i];
        // The first "--" is swallowed; a second one is a word, since words is already true by
        // then. This lets a name that begins with a dash through.
        if (!words && w == "--") {
            words = true;
            continue;
        }
        // A lone "-" and a dash followed by a digit count as words: in "mode mouse0 -1" the -1
        // reaches cmdMode, whose range check can then quote it. The cast is needed because isdigit
        // is undefined for a negative char.
        if (!words && w.size() > 1 && w[0] == '-' && !(w.size() > 1 && (std::isdigit(static_cast<unsigned char>(w[1]))))) {
            std::string name = w, value;
            bool inlineValue = false;
            // Splits at the first '=', so "--name=a=b" gives --name the value "a=b". inlineValue
            // is kept apart from value because "--name=" gives a value that is empty, and the next
            // argument must not be taken in its place.
            if (auto eq = w.find('='); eq != std::string::npos) {
                name = w.substr(0, eq);
                value = w.substr(eq + 1);
                inlineValue = true;
            }
            // The global flags are tried before the subcommand's own options and without looking
            // at sub, so they work on either side of the subcommand.
            if (name == "--json") a.json = true;
            else if (name == "--demo") a.demo = true;
            else if (name == "--help" || name == "-h") a.help = true;
            else if (name == "--version") a.version = true;
            else if (sub && sub->options.contains(name)) {
                if (sub->options.at(name)) {
                    if (!inlineValue) {
                        if (i + 1 >= argv.size()) {
                            error = name + " needs a value";
                            return a;
                        }
                        // The next argument is taken whatever it looks like, even with a leading
                        // dash, and the ++i keeps the loop from reading it a second time.
                        value = argv[++i];
                    }
                } else if (inlineValue) {
                    error = name + " takes no value";
                    return a;
                }
                // Both spellings end up under one key, so cmdLighting looks up --colour alone.
                // This comes after the checks so that an error names the option as it was typed.
                if (name == "--color") name = "--colour";
                // A switch is stored with an empty value, so has() is the test for it. A repeated
                // option keeps its last value.
                a.options[name] = value;
                continue;
            } else {
                error = "unknown option " + name + (sub ? " for " + sub->name : std::string());
                return a;
            }
            // Reached by the global flags alone, as the other branches have continued or returned;
            // "--json=1" ends here.
            if (inlineValue) {
                error = name + " takes no value";
                return a;
            }
            continue;
        }
        if (a.command.empty()) {
            a.command = w;
            sub = findSubcommand(w);
            // help and __complete have no row, so they are let through by name with sub still
            // null; after them an option that is not global is unknown.
            if (!sub && w != "help" && w != "__complete") {
                error = "unknown subcommand \"" + w + "\"";
                return a;
            }
            continue;
        }
        a.words.push_back(w);
    }
    // Tested after the loop because --json may come before the subcommand, when sub is not known
    // yet.
    if (a.json && sub && !sub->reads) error = "--json applies to list, show and macro only";
    return a;
}

// A null subcommand gives the general line, which is what runCommand prints for a name it does not
// know.
void printUsageLine(std::ostream& out, const Subcommand* s) {
    if (s) out << "Usage: telvikctl [--demo] " << s->name << (s->synopsis.empty() ? "" : " ") << s->synopsis
               << (s->reads ? " [--json]" : "") << "\nTry 'telvikctl " << s->name << " --help' for more.\n";
    else out << "Usage: telvikctl [--demo] [--json] SUBCOMMAND ...\nTry 'telvikctl --help' for more.\n";
}

// The first line has the same form as the one printUsageLine builds, so a change to that form
// belongs in both.
void printSubcommandHelp(std::ostream& out, const Subcommand& s) {
    out << "Usage: telvikctl [--demo] " << s.name << (s.synopsis.empty() ? "" : " ") << s.synopsis
        << (s.reads ? " [--json]" : "") << "\n\n" << "telvikctl " << s.name << ": " << s.summary << ".\n";
    // mode has no details; the test keeps a stray blank line out of its help.
    if (!s.details.empty()) {
        out << "\n";
        for (const auto& l : s.details) out << "  " << l << "\n";
    }
}

// The options, exit statuses and examples are fixed text, while the subcommands come from the
// table, so a new row shows up by itself. The statuses repeat kDone, kFailed and kUsage and have
// to be changed along with them.
void printHelp(std::ostream& out) {
    out << "Usage: telvikctl [--demo] [--json] SUBCOMMAND [ARGUMENTS...]\n"
           "Configure TELVIK's mice, keyboards and wireless receivers from the terminal.\n"
           "\n"
           "telvikctl talks to the running TELVIK, so an open page shows each change at once; with\n"
           "none running it starts the devices itself for the one command.\n"
           "\n"
           "Options:\n"
           "      --json     print what a read gives as JSON (list, show, macro list and show)\n"
           "      --demo     use the emulated devices, without hardware\n"
           "  -h, --help     print this help, or with a subcommand its own\n"
           "      --version  print the version\n"
           "\n"
           "Subcommands:\n";
    // The order of the rows is the order of the help. __complete has no row and so stays out of
    // it.
    for (const auto& s : subcommands()) {
        out << "  " << s.name << (s.synopsis.empty() ? "" : " ") << s.synopsis << "\n";
        out << "         " << s.summary << ".\n";
        for (const auto& l : s.details) out << "         " << l << "\n";
    }
    out << "\n"
           "DEVICE is a name from \"telvikctl list\" (mouse0, keyboard0, ...), or a model name or\n"
           "ModelID that names one device.\n"
           "\n"
           "Exit status:\n"
           "  0  done\n"
           "  1  the device refused or failed, or TELVIK could not do it\n"
           "  2  the command line is wrong\n"
           "\n"
           "Examples:\n"
           "  telvikctl list\n"
           "  telvikctl dpi mouse0 800 1600 3200 6400 --levels 2,2,3,4\n"
           "  telvikctl lighting keyboard0 Breathing --colour cyan --speed 3\n"
           "  telvikctl upgrade mouse0 --yes\n"
           "  telvikctl --demo show mouse0 --json\n";
}

}  // namespace telvik::ctl
