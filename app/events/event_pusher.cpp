#include "app/events/event_pusher.hpp"

#include <utility>

#include "app/panic.hpp"
#include "driver/manager/manager.hpp"
#include "platform/device_access.hpp"

namespace telvik::app {

using driver::codec::toJSON;

std::string events::unusableDevicesJSON(const std::vector<driver::UnusableDevice>& list) {
    return toJSON(UnusableDevices{list, platform::deviceAccessCommand()});
}

void DeviceEventPusher::sendMain(const std::string& name, std::string payload) {
    ShellHandles h = state_.handles();
    if (!h.hasWindows()) return;
    h.window(kMainWindow)->Send({name, std::move(payload)});
}

void DeviceEventPusher::showDPIWindow(std::int64_t dpi) {
    ShellHandles h = state_.handles();
    if (!h.hasWindows()) return;
    auto config = state_.settings.current();
    if (!config || !config->DPIWindow) return;
    h.window(kDPIWindow)->Send({"DPIWindow", std::to_string(dpi)});
}

BatteryWatch::Outputs DeviceEventPusher::batteryOutputs() {
    BatteryWatch::Outputs out;
    out.notify = [this](const std::string& title, const std::string& body) {
        ShellHandles h = state_.handles();
        if (h.app) h.app->Notify(title, body, "resources/icon.ico");
    };
    out.tooltip = [this](const std::string& text) {
        ShellHandles h = state_.handles();
        if (h.tray) h.tray->SetTooltip(text);
    };
    out.text = [this](std::string_view key) { return state_.text(key); };
    return out;
}

void DeviceEventPusher::DeviceListChanged(const driver::DeviceMap& list) {
    if (!state_.handles().hasWindows()) return;
    battery_.listChanged(list);
    {
        // While firmware upgrades run, devices leaving for their boot loaders and coming back
        // must not reach the page as list changes: they are dropped. Under the lock, so that
        // the last upgrade ending at this moment either sees the drop or lets this one through.
        // What goes out is the list as it stands now: the one handed in may have been taken
        // while an upgrade still ran (a boot loader in it, the device missing) and reach here
        // after the last upgrade ended and the page got the list as it stands.
        std::lock_guard lock(listMu_);
        if (!state_.upgrading()) sendMain("DeviceListChanged", toJSON(*state_.dm().GetDeviceList()));
        else dropped_ = true;
    }
    dpiCache_.listChanged(list);
}

void DeviceEventPusher::upgradesEnded() {
    std::lock_guard lock(listMu_);
    if (state_.upgrading() || !std::exchange(dropped_, false) || !state_.handles().hasWindows()) return;
    sendMain("DeviceListChanged", toJSON(*state_.dm().GetDeviceList()));
}

void DeviceEventPusher::sendUpgradeProgress(const std::string& key, std::int64_t progress) {
    sendMain("UpgradeProgress", toJSON(events::UpgradeProgress{key, progress}));
}

void DeviceEventPusher::DeviceChanged(const std::string& key, const driver::DeviceInfo& info) {
    if (!state_.handles().hasWindows()) return;
    sendMain("DeviceChanged", toJSON(events::DeviceChanged{key, std::make_shared<const driver::DeviceInfo>(info)}));
    dpiCache_.deviceChanged(key, info);
    battery_.deviceChanged(key, info);
}

void DeviceEventPusher::UpgradeProgress(const std::string& key, std::int64_t progress) {
    // The upgrade flow reports its progress itself (sendUpgradeProgress) under the key it
    // was started for; a session's own report goes out only for a key being upgraded.
    if (state_.upgrading(key)) sendUpgradeProgress(key, progress);
}

void DeviceEventPusher::UnusableDevicesChanged(const std::vector<driver::UnusableDevice>& list) {
    sendMain("UnusableDevicesChanged", events::unusableDevicesJSON(list));
}

void DeviceEventPusher::Panic() { panicDump("panic: device manager task failed"); }

}  // namespace telvik::app
