#include "app/terminal/terminal_gate.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "app/version.hpp"
#include "codec/record.hpp"
#include "codec/record_reader.hpp"
#include "driver/interfaces.hpp"
#include "driver/manager/manager.hpp"

namespace telvik::app::terminal {

bool writesDevice(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kWrites = {
        "SetDPI", "SetMode", "SetReportRate", "SetAdvanceSetting", "SetConfigData", "SetLEDEffect",
        "SetCustomLE", "SetKeyDefine", "Reset", "UpgradeFireware", "UpdateLE"};
    return std::find(kWrites.begin(), kWrites.end(), name) != kWrites.end();
}

namespace {

struct DevicePayload {
    std::string Device;
};
TELVIK_RECORD(DevicePayload, Device)

// Writes whose result the device's state report shows.
bool changesState(std::string_view name) {
    return name == "SetDPI" || name == "SetMode" || name == "SetReportRate" || name == "SetAdvanceSetting" ||
           name == "SetLEDEffect";
}

// The listed record follows only the device's own reports, and a page keeps its own copy up
// to date; a terminal command is a new process that reads the list. So after its write the
// device's state is read back into the record (and the pages get it as "DeviceChanged"),
// and the reply waits until the list shows it: the next command starts from what was written.
void readBack(AppState& state, const shell::Message& m) {
    DevicePayload p;
    if (!m.payload || !codec::fromJSON(*m.payload, p).ok() || p.Device.empty()) return;
    auto& dm = state.dm();
    auto rec = dm.GetDeviceData(p.Device);
    if (!rec || !rec->Device) return;
    std::optional<driver::DeviceInfo> info = rec->Device->GetDeviceInfo();
    if (!info) return;
    // The manager keeps a wireless device's identity and link from its receiver.
    driver::DeviceInfo expected = *info;
    if (rec->RFDevice && rec->Info) {
        expected.Mouse = rec->Info->Mouse;
        expected.KB = rec->Info->KB;
    }
    const std::string want = codec::toJSON(expected);
    dm.ReadData(p.Device, *info);
    const std::string key = p.Device;
    dm.WaitForList(
        [&](const driver::DeviceMap& list) {
            auto now = list.find(key);
            return now == list.end() || (now->second->Info && codec::toJSON(*now->second->Info) == want);
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(2));
}

}  // namespace

shell::MessageHandler terminalHandler(AppState& state, Dispatcher& dispatcher) {
    return [&state, &dispatcher](shell::Window& w, const shell::Message& m) -> shell::Result {
        if (m.name == "GetUpgrade") return shell::Result::reply(codec::toJSON(state.anyUpgrade()));
        if (writesDevice(m.name) && state.upgrading())
            return shell::Result::error(codec::toJSON(std::string(kErrUpgradeUnderWay)), kErrUpgradeUnderWay);
        shell::Result r = dispatcher.handleMessages(w, m);
        if (changesState(m.name) && !r.isFailure() && r.value == "true") readBack(state, m);
        return r;
    };
}

std::string helloPayload(bool demo) {
    return std::string("{\"Version\":") + codec::toJSON(Version()) + ",\"Demo\":" + (demo ? "true" : "false") +
           "}";
}

}  // namespace telvik::app::terminal
