#include "app/events/battery_watch.hpp"

#include "app/version.hpp"

#include <string_view>
#include <vector>

namespace telvik::app {

namespace {

// "{0}" and "{1}" of a language file's text replaced, as the pages do.
std::string format(std::string text, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + args[i].size()))
            text.replace(at, mark.size(), args[i]);
    }
    return text;
}

}  // namespace

BatteryWatch::BatteryWatch(Outputs out) : out_(std::move(out)), lastTooltip_(AppName) {}

bool BatteryAlarm::report(bool online, bool charging, int percent) {
    if (!online) return false;  // an offline mouse reports no level worth a word
    if (percent > kRearmAbove) {
        armed_ = true;
        return false;
    }
    if (charging || percent >= kWarnBelow || !armed_) return false;
    armed_ = false;
    return true;
}

void BatteryWatch::update(Mouse& m, const driver::RFDeviceInfo& peer) {
    const int percent = peer.Battery;
    if (m.alarm.report(peer.Online, peer.Charge, percent) && out_.notify) {
        out_.notify(out_.text("ux_low_battery_title"),
                    format(out_.text("ux_low_battery_body"), {m.name, std::to_string(percent)}));
    }
    if (peer.Online) m.shown = percent;
    else m.shown.reset();
}

std::string BatteryWatch::tooltipText() const {
    // The tray's own tooltip (the program's name), then one line per mouse in range.
    std::string t(AppName);
    for (const auto& [key, m] : mice_) {
        if (!m.shown) continue;
        t += "\n" + format(out_.text("ux_tray_battery"), {m.name, std::to_string(*m.shown)});
    }
    return t;
}

void BatteryWatch::listChanged(const driver::DeviceMap& list) {
    std::lock_guard lock(mu_);
    std::map<std::string, Mouse> now;
    for (const auto& [key, d] : list) {
        // The mouse reached through a receiver carries its battery; a dongle's own record
        // repeats its peers' state and is not counted twice.
        if (!d || !d->RFDevice || !d->Model || d->Model->Type != "Mouse") continue;
        auto it = mice_.find(key);
        Mouse m = it != mice_.end() ? it->second : Mouse{};
        m.name = d->Model->Name;
        if (d->Info) update(m, d->Info->Mouse);
        now.emplace(key, std::move(m));
    }
    mice_ = std::move(now);
    std::string t = tooltipText();
    if (t != lastTooltip_ && out_.tooltip) out_.tooltip(t);
    lastTooltip_ = std::move(t);
}

void BatteryWatch::deviceChanged(const std::string& key, const driver::DeviceInfo& info) {
    std::lock_guard lock(mu_);
    auto it = mice_.find(key);
    if (it == mice_.end()) return;
    update(it->second, info.Mouse);
    std::string t = tooltipText();
    if (t != lastTooltip_ && out_.tooltip) out_.tooltip(t);
    lastTooltip_ = std::move(t);
}

}  // namespace telvik::app
