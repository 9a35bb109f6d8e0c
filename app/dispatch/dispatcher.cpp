#include "app/dispatch/dispatcher.hpp"

#include <string_view>
#include <unordered_map>

#include "app/dispatch/handlers.hpp"

namespace telvik::app {

namespace {

// How a handler runs: AtOnce when it touches no device and no file and returns at once
// (window control, constant answers, the device list's immutable snapshot), so the shell
// answers it on its own thread without a hand-over to a task and back; Task when
// it waits for a device, a file or another process, so it gets a task of its own and a slow
// device never holds up another request; InTurn when it is a quick read of the program's own
// state or files, so that pipelined requests of the name take turns on one task (a burst of
// them starts one thread, not one per request).
enum class Runs { AtOnce, Task, InTurn };
constexpr Runs AtOnce = Runs::AtOnce;
constexpr Runs Task = Runs::Task;
constexpr Runs InTurn = Runs::InTurn;

struct Entry {
    handlers::Handler handler;
    Runs runs;
};

// Every request name of the main window, its handler and how it runs.
const std::unordered_map<std::string_view, Entry>& table() {
    using namespace handlers;
    static const std::unordered_map<std::string_view, Entry> names = {
        {"OpenDevTools", {OpenDevTools, AtOnce}},
        {"CloseDevTools", {CloseDevTools, AtOnce}},
        {"CheckDriver", {CheckDriver, AtOnce}},
        {"CloseApp", {CloseApp, Task}},
        {"MinimizeApp", {MinimizeApp, AtOnce}},
        {"ShowWindow", {ShowWindow, AtOnce}},
        {"HideWindow", {HideWindow, AtOnce}},
        {"GetSoftwareVersion", {GetSoftwareVersion, AtOnce}},

        {"GetDeviceList", {GetDeviceList, AtOnce}},
        {"GetUnusableDevices", {GetUnusableDevices, AtOnce}},
        {"GetDPI", {GetDPI, Task}},
        {"SetDPI", {SetDPI, Task}},
        {"SetMode", {SetMode, Task}},
        {"SetReportRate", {SetReportRate, Task}},
        {"SetAdvanceSetting", {SetAdvanceSetting, Task}},
        {"GetConfigData", {GetConfigData, Task}},
        {"SetConfigData", {SetConfigData, Task}},
        {"SetLEDEffect", {SetLEDEffect, Task}},
        {"GetCustomLE", {GetCustomLE, Task}},
        {"SetCustomLE", {SetCustomLE, Task}},
        {"Reset", {Reset, Task}},
        {"SetKeyDefine", {SetKeyDefine, Task}},
        {"UpgradeFireware", {UpgradeFireware, Task}},

        {"GetProfile", {GetProfile, InTurn}},
        {"SetProfile", {SetProfile, Task}},
        {"ImportProfile", {ImportProfile, Task}},
        {"ExportProfile", {ExportProfile, Task}},

        {"GetMacroCategorys", {GetMacroCategorys, InTurn}},
        {"AddMacroCategory", {AddMacroCategory, Task}},
        {"DelMacroCategory", {DelMacroCategory, Task}},
        {"GetMacros", {GetMacros, InTurn}},
        {"AddMacro", {AddMacro, Task}},
        {"DelMacro", {DelMacro, Task}},
        {"ReadMacro", {ReadMacro, InTurn}},
        {"SaveMacro", {SaveMacro, Task}},
        {"ImportMacro", {ImportMacro, Task}},
        {"ExportMacro", {ExportMacro, Task}},

        {"GetSystemConfig", {GetSystemConfig, Task}},
        {"GetSystemSupport", {GetSystemSupport, Task}},
        {"SetSystemConfig", {SetSystemConfig, Task}},
        {"LoadAppConfig", {LoadAppConfig, Task}},
        {"SaveAppConfig", {SaveAppConfig, Task}},
    };
    return names;
}

}  // namespace

shell::Result Dispatcher::handleMessages(shell::Window& window, const shell::Message& m) {
    auto it = table().find(m.name);
    if (it == table().end()) return shell::Result::none();  // unknown names get no reply and no log line
    return it->second.handler(context_, window, m);
}

std::vector<std::string_view> Dispatcher::names() {
    std::vector<std::string_view> out;
    out.reserve(table().size());
    for (const auto& [name, entry] : table()) out.push_back(name);
    return out;
}

bool Dispatcher::answersAtOnce(std::string_view name) {
    auto it = table().find(name);
    // An unknown name is answered with nothing, at once.
    return it == table().end() || it->second.runs == Runs::AtOnce;
}

bool Dispatcher::takesTurns(std::string_view name) {
    auto it = table().find(name);
    return it != table().end() && it->second.runs == Runs::InTurn;
}

shell::Result Dispatcher::handleDPIMessages(shell::Window& window, const shell::Message& m) {
    if (m.name == "ShowWindow") window.Show();
    else if (m.name == "HideWindow") window.Hide();
    else if (m.name == "OpenDevTools") window.OpenDevTools();
    return shell::Result::none();
}

}  // namespace telvik::app
