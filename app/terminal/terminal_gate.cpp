#include "app/terminal/terminal_gate.hpp"

#include <array>
#include <algorithm>

#include "app/version.hpp"
#include "codec/record.hpp"

namespace telvik::app::terminal {

bool writesDevice(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kWrites = {
        "SetDPI", "SetMode", "SetReportRate", "SetAdvanceSetting", "SetConfigData", "SetLEDEffect",
        "SetCustomLE", "SetKeyDefine", "Reset", "UpgradeFireware", "UpdateLE"};
    return std::find(kWrites.begin(), kWrites.end(), name) != kWrites.end();
}

shell::MessageHandler terminalHandler(AppState& state, Dispatcher& dispatcher) {
    return [&state, &dispatcher](shell::Window& w, const shell::Message& m) -> shell::Result {
        if (writesDevice(m.name) && !state.upgrade().empty())
            return shell::Result::error(codec::toJSON(std::string(kErrUpgradeUnderWay)), kErrUpgradeUnderWay);
        return dispatcher.handleMessages(w, m);
    };
}

std::string helloPayload(bool demo) {
    return std::string("{\"Version\":") + codec::toJSON(Version()) + ",\"Demo\":" + (demo ? "true" : "false") +
           "}";
}

}  // namespace telvik::app::terminal
