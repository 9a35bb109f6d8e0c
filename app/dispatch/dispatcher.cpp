#include "app/dispatch/dispatcher.hpp"

#include <string_view>
#include <unordered_map>

#include "app/dispatch/handlers.hpp"

namespace telvik::app {

namespace {

// Every request name of the main window and its handler.
const std::unordered_map<std::string_view, handlers::Handler>& table() {
    using namespace handlers;
    static const std::unordered_map<std::string_view, Handler> names = {
        {"OpenDevTools", OpenDevTools},
        {"CloseDevTools", CloseDevTools},
        {"CheckDriver", CheckDriver},
        {"CloseApp", CloseApp},
        {"MinimizeApp", MinimizeApp},
        {"ShowWindow", ShowWindow},
        {"HideWindow", HideWindow},
        {"GetSoftwareVersion", GetSoftwareVersion},

        {"GetDeviceList", GetDeviceList},
        {"GetUnusableDevices", GetUnusableDevices},
        {"GetDPI", GetDPI},
        {"SetDPI", SetDPI},
        {"SetMode", SetMode},
        {"SetReportRate", SetReportRate},
        {"SetAdvanceSetting", SetAdvanceSetting},
        {"GetConfigData", GetConfigData},
        {"SetConfigData", SetConfigData},
        {"SetLEDEffect", SetLEDEffect},
        {"GetCustomLE", GetCustomLE},
        {"SetCustomLE", SetCustomLE},
        {"Reset", Reset},
        {"SetKeyDefine", SetKeyDefine},
        {"UpgradeFireware", UpgradeFireware},

        {"GetProfile", GetProfile},
        {"SetProfile", SetProfile},
        {"ImportProfile", ImportProfile},
        {"ExportProfile", ExportProfile},

        {"GetMacroCategorys", GetMacroCategorys},
        {"AddMacroCategory", AddMacroCategory},
        {"DelMacroCategory", DelMacroCategory},
        {"GetMacros", GetMacros},
        {"AddMacro", AddMacro},
        {"DelMacro", DelMacro},
        {"ReadMacro", ReadMacro},
        {"SaveMacro", SaveMacro},
        {"ImportMacro", ImportMacro},
        {"ExportMacro", ExportMacro},

        {"GetSystemConfig", GetSystemConfig},
        {"SetSystemConfig", SetSystemConfig},
        {"LoadAppConfig", LoadAppConfig},
        {"SaveAppConfig", SaveAppConfig},
    };
    return names;
}

}  // namespace

shell::Result Dispatcher::handleMessages(shell::Window& window, const shell::Message& m) {
    auto it = table().find(m.name);
    if (it == table().end()) return shell::Result::none();  // unknown names get no reply and no log line
    return it->second(context_, window, m);
}

shell::Result Dispatcher::handleDPIMessages(shell::Window& window, const shell::Message& m) {
    if (m.name == "ShowWindow") window.Show();
    else if (m.name == "HideWindow") window.Hide();
    else if (m.name == "OpenDevTools") window.OpenDevTools();
    return shell::Result::none();
}

}  // namespace telvik::app
