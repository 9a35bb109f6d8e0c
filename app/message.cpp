/*
 * Turns named messages from the shell's windows into calls on the device manager, the profile and
 * macro stores, the system settings and the app config, and turns their results into JSON replies.
 * handleMessages looks the name up in a table of handlers; a handler that needs input first
 * decodes the payload into its own type and leaves with an "error" reply if that fails, so nothing
 * past that point runs on a half-read request. Handlers work on the state and notifier held by the
 * Dispatcher. Three outcomes exist: a reply, an error reply, or none, which sends nothing back.
 */
#include "app/message.hpp"

#include <functional>
#include <unordered_map>

#include "app/macro.hpp"
#include "app/multilang.hpp"
#include "app/profile.hpp"
#include "app/system.hpp"
#include "app/version.hpp"
#include "driver/manager/manager.hpp"
#include "codec/record_reader.hpp"

namespace telvik::app {

using driver::codec::toJSON;
using shell::Result;

namespace {

constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";

// Decodes the request's payload into `out`; the failure text when it is missing or does
// not decode.
template <class T>
std::string decode(const shell::Message& m, T& out) {
    // An empty return value means success, which is what TELVIK_DECODE tests. A message without a
    // payload is reported as text like any other decoding failure, so handlers need no separate
    // check for it.
    if (!m.payload) return "unexpected end of JSON input";
    auto status = driver::codec::fromJSON(*m.payload, out);
    return status.ok() ? std::string() : status.message();
}

// For calls that report only success or failure: false travels as an ordinary reply, not as an
// "error" one, so the sender must look at the value.
Result flag(bool ok) { return Result::reply(ok ? kTrue : kFalse); }

// true, or the failure text as the "error" reply.
Result flagOrText(const MacroStatus& s) {
    if (s.ok) return Result::reply(kTrue);
    // The first argument is the reply's payload and has to be valid JSON, hence the quoting by
    // toJSON; the second is the same text unquoted.
    return Result::error(toJSON(s.error), s.error);
}

template <class T>
std::vector<T> listOf(const driver::List<T>& l) {
    // An absent list and an empty one both become an empty vector, so the driver calls that take
    // the result can't tell the two apart.
    return l ? *l : std::vector<T>{};
}

// A list the device gave: none (a failure) is null.
template <class T>
Result listReply(const std::vector<T>& v) {
    if (v.empty()) return Result::reply("null");
    return Result::reply(toJSON(v));
}

}  // namespace

// The handler's Result is returned unchanged. TELVIK_DECODE expands to a declaration plus a return
// statement, so it works only directly inside a handler's body, where the return leaves that
// handler; the variable it declares stays in scope for the lines after it.
Result Dispatcher::handleMessages(shell::Window& window, const shell::Message& m) {
    using Handler = std::function<Result(Dispatcher&, shell::Window&, const shell::Message&)>;
    // Payload failures: the reply "error" with false.
#define TELVIK_DECODE(Type, var)                                  \
    payload::Type var;                                            \
    if (std::string why = decode(m, var); !why.empty()) return Result::error(kFalse, why)

    // Built once, on the first call, and shared by all Dispatcher objects. The handlers therefore
    // capture nothing and get the dispatcher, window and message as arguments; a captured this
    // would tie the table to whichever object came first.
    static const std::unordered_map<std::string, Handler> table = {
        // ---- window and application control ----
        {"OpenDevTools", [](Dispatcher&, shell::Window& w, const shell::Message&) { w.OpenDevTools(); return Result::none(); }},
        {"CloseDevTools", [](Dispatcher&, shell::Window& w, const shell::Message&) { w.CloseDevTools(); return Result::none(); }},
        {"CheckDriver", [](Dispatcher&, shell::Window&, const shell::Message&) { return Result::reply(kTrue); }},
        {"CloseApp",
         [](Dispatcher& d, shell::Window& w, const shell::Message&) {
             // The window hides; the program keeps running in the tray, and says so.
             ShellHandles h = d.state_.handles();
             // Without an app handle the notice is skipped, but the window still hides. Both texts
             // are looked up in the data folder at each close, so they follow what is stored there
             // at that moment.
             if (h.app)
                 h.app->Notify(getMultLang(d.state_.dataFolder, "message_title"),
                               getMultLang(d.state_.dataFolder, "message_body"), "resources/icon.ico");
             w.Hide();
             return Result::none();
         }},
        {"MinimizeApp", [](Dispatcher&, shell::Window& w, const shell::Message&) { w.Minimize(); return Result::none(); }},
        {"ShowWindow", [](Dispatcher&, shell::Window& w, const shell::Message&) { w.Show(); return Result::none(); }},
        {"HideWindow", [](Dispatcher&, shell::Window& w, const shell::Message&) { w.Hide(); return Result::none(); }},
        {"GetSoftwareVersion",
         [](Dispatcher&, shell::Window&, const shell::Message&) { return Result::reply(toJSON(Version())); }},

        // ---- devices ----
        {"GetDeviceList",
         [](Dispatcher& d, shell::Window&, const shell::Message&) {
             return Result::reply(toJSON(*d.state_.dm().GetDeviceList()));
         }},
        {"GetDPI",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Device, p);
             // An empty result is sent as null rather than as [], so the receiver has to accept
             // null where it expects a list.
             return listReply(d.state_.dm().GetDPI(p.Device));
         }},
        {"SetDPI",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetDPI, p);
             // Both lists are unpacked once and used twice, so the notifier below is told exactly
             // the values the driver was given.
             auto dpis = listOf(p.DPI.DPIs);
             auto levels = listOf(p.DPI.DPILevels);
             bool ok = d.state_.dm().SetDPI(p.Device, dpis, levels);
             // Runs only after the driver accepted the change; a refused one gives false and tells
             // the notifier nothing.
             if (ok) d.notifier_.afterSetDPI(p.Device, p.Mode, dpis, levels);
             return flag(ok);
         }},
        {"SetMode",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetMode, p);
             bool ok = d.state_.dm().SetMode(p.Device, p.Mode);
             // Same order as in SetDPI: driver first, notifier only on success, then the flag.
             // Swapping the first two would announce a mode the device may have refused.
             if (ok) d.notifier_.afterSetMode(p.Device, p.Mode);
             return flag(ok);
         }},
        {"SetReportRate",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetReportRate, p);
             // The two rate lists are separate arguments of the same vector type, so the compiler
             // would not notice if they were swapped.
             return flag(d.state_.dm().SetReportRate(p.Device, listOf(p.ReportRate.USBReports),
                                                   listOf(p.ReportRate.WLReports)));
         }},
        {"SetAdvanceSetting",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetAdvanceSetting, p);
             return flag(d.state_.dm().SetAdvanceSetting(p.Device, p.AdvanceSetting));
         }},
        {"GetConfigData",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Device, p);
             auto c = d.state_.dm().GetConfigData(p.Device);
             // A missing configuration is a normal reply of null, not an error; "error" is kept
             // for a payload that does not decode.
             return Result::reply(c ? toJSON(*c) : "null");
         }},
        {"SetConfigData",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetConfigData, p);
             return flag(d.state_.dm().SetConfigData(p.Device, p.Config));
         }},
        {"SetLEDEffect",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetLEDEffect, p);
             // The limit matches the numbers processLE draws, 101 to 110. Mode 100 goes on to the
             // device, while 101 is answered with false before the driver is called.
             if (p.LEDEffect.BLMode >= 101) {
                 // Music-reactive effects need the music lighting, which this build lacks.
                 return flag(false);
             }
             // Music lighting of this device would be stopped here first.
             return flag(d.state_.dm().SetLEDEffect(p.Device, p.LEDEffect));
         }},
        {"GetCustomLE",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Device, p);
             return listReply(d.state_.dm().GetCustomLE(p.Device));
         }},
        {"SetCustomLE",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetCustomLE, p);
             // A request without the list reaches the driver as an empty vector, not as an error.
             return flag(d.state_.dm().SetCustomLE(p.Device, listOf(p.CustomLE)));
         }},
        {"Reset",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Device, p);
             return flag(d.state_.dm().Reset(p.Device));
         }},
        {"SetKeyDefine",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetKeyDefine, p);
             // Macro keys carry only their library names; the steps come from the library.
             driver::Profile filled = processProfileMacros(d.state_.dataFolder, std::move(p.Profile));
             // The driver must get the filled copy: p.Profile was moved from just above and its
             // contents can no longer be relied on. p.Device is a separate member and still valid.
             return flag(d.state_.dm().SetKeyDefine(p.Device, filled));
         }},

        // ---- profiles ----
        {"GetProfile",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(ModelID, p);
             auto profile = getProfile(d.state_.dataFolder, p.ModelID);
             // Null tells the sender that no profile was obtained for this model; the request
             // itself still counts as answered.
             return Result::reply(profile ? toJSON(*profile) : "null");
         }},
        {"SetProfile",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetProfile, p);
             return flag(setProfile(d.state_.dataFolder, p.ModelID, p.Profile));
         }},
        {"ImportProfile",
         [](Dispatcher&, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(ImportProfile, p);
             // The imported profile goes only into the reply. This handler does not touch the data
             // folder, so storing the profile takes a SetProfile message of its own.
             auto profile = importProfile(p.ModelID, p.Path);
             return Result::reply(profile ? toJSON(*profile) : "null");
         }},
        {"ExportProfile",
         [](Dispatcher&, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(ExportProfile, p);
             // Writes the profile carried by the message, not the one in the data folder, so edits
             // that were not stored yet are exported as well.
             return flag(exportProfile(p.ModelID, p.Profile, p.Path));
         }},

        // ---- macro library ----
        {"GetMacroCategorys",
         [](Dispatcher& d, shell::Window&, const shell::Message&) {
             return Result::reply(toJSON(getMacroCategorys(d.state_.dataFolder)));
         }},
        {"AddMacroCategory",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Category, p);
             // The macro library reports a text along with its failures, so the changing macro
             // handlers answer through flagOrText: true, or an "error" reply with the reason.
             return flagOrText(addMacroCategory(d.state_.dataFolder, p.Category));
         }},
        {"DelMacroCategory",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Category, p);
             return flagOrText(delMacroCategory(d.state_.dataFolder, p.Category));
         }},
        {"GetMacros",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Category, p);
             return Result::reply(toJSON(getMacros(d.state_.dataFolder, p.Category)));
         }},
        {"AddMacro",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Macro, p);
             // Passes just the category and name; a macro's contents arrive later through
             // SaveMacro.
             return flagOrText(addMacro(d.state_.dataFolder, p.Category, p.Name));
         }},
        {"DelMacro",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Macro, p);
             return flagOrText(delMacro(d.state_.dataFolder, p.Category, p.Name));
         }},
        {"ReadMacro",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Macro, p);
             auto macro = readMacro(d.state_.dataFolder, p.Category, p.Name);
             // Reading has no failure text to pass on: a macro that can't be had is null, unlike
             // the add, delete and save handlers.
             return Result::reply(macro ? toJSON(*macro) : "null");
         }},
        {"SaveMacro",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SaveMacro, p);
             return flagOrText(saveMacro(d.state_.dataFolder, p.Category, p.Name, p.Macrofile));
         }},
        {"ImportMacro",
         [](Dispatcher&, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(Path, p);
             // As with ImportProfile, the macro is only handed back; it enters the library when a
             // SaveMacro message brings it.
             auto macro = importMacro(p.Path);
             return Result::reply(macro ? toJSON(*macro) : "null");
         }},
        {"ExportMacro",
         [](Dispatcher&, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(ExportMacro, p);
             return flagOrText(exportMacro(p.Name, p.Macrofile, p.Path));
         }},

        // ---- system mouse settings ----
        {"GetSystemConfig",
         [](Dispatcher&, shell::Window&, const shell::Message&) { return Result::reply(toJSON(getSystemConfig())); }},
        {"SetSystemConfig",
         [](Dispatcher&, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SetSystemConfig, p);
             // Takes no data folder, since these settings belong to the system and not to the
             // app's own files.
             return flag(setSystemConfig(p.Config));
         }},

        // ---- settings ----
        {"LoadAppConfig",
         [](Dispatcher& d, shell::Window&, const shell::Message&) {
             // Ignored until the shell is ready.
             if (!d.state_.handles().ready()) return Result::none();
             // Reached only once the handles are ready. Before that the sender gets no reply at
             // all, which differs from the null below for a config that could not be loaded.
             auto c = loadAppConfig(d.state_.dataFolder);
             return Result::reply(c ? toJSON(*c) : "null");
         }},
        {"SaveAppConfig",
         [](Dispatcher& d, shell::Window&, const shell::Message& m) {
             TELVIK_DECODE(SaveAppConfig, p);
             // An empty string means saved. The receiver gets either true or a JSON string, so it
             // must compare with true: a non-empty error text would pass a plain truth test.
             std::string err = saveAppConfig(d.state_.dataFolder, p.Config);
             // A failure is the callback's payload too, not an "error" reply.
             return Result::reply(err.empty() ? kTrue : toJSON(err));
         }},
    };
#undef TELVIK_DECODE

    auto it = table.find(m.name);
    if (it == table.end()) return Result::none();  // unknown names get no reply and no log line
    return it->second(*this, window, m);
}

// A smaller command set that ignores the payload and the dispatcher's state. No name gets a reply,
// so a sender must not wait for one, and other names fall through without effect.
Result Dispatcher::handleDPIMessages(shell::Window& window, const shell::Message& m) {
    if (m.name == "ShowWindow") window.Show();
    else if (m.name == "HideWindow") window.Hide();
    else if (m.name == "OpenDevTools") window.OpenDevTools();
    return Result::none();
}

}  // namespace telvik::app
