// Low battery of wireless mice: one desktop notification when a mouse drops below 15 %, not
// again in the same discharge (only once it has charged above 20 %), and each wireless mouse's
// percentage in the tray's tooltip. Fed by the device manager's reports (DriverNotifier).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "driver/records.hpp"

namespace telvik::app {

// The rule for one mouse, apart from where its reports come from.
class BatteryAlarm {
public:
    static constexpr int kWarnBelow = 15;  // percent
    static constexpr int kRearmAbove = 20;

    // A new battery report; true when it is the one to notify about.
    bool report(bool online, bool charging, int percent);

private:
    bool armed_ = true;
};

class BatteryWatch {
public:
    struct Outputs {
        // A translated title and body for the desktop's notification.
        std::function<void(const std::string& title, const std::string& body)> notify;
        std::function<void(const std::string& text)> tooltip;
        // Translation of a language key in the current language.
        std::function<std::string(std::string_view key)> text;
    };
    // The tray starts with the program's name as its tooltip.
    explicit BatteryWatch(Outputs out);

    void listChanged(const driver::DeviceMap& list);
    void deviceChanged(const std::string& key, const driver::DeviceInfo& info);

private:
    struct Mouse {
        std::string name;
        BatteryAlarm alarm;
        std::optional<int> shown;  // percent in the tooltip; absent while offline
    };
    // Under mu_: one report after the other, the tooltip text it leaves.
    void update(Mouse& m, const driver::RFDeviceInfo& peer);
    std::string tooltipText() const;

    Outputs out_;
    std::mutex mu_;
    std::map<std::string, Mouse> mice_;  // wireless mice by device key
    std::string lastTooltip_;
};

}  // namespace telvik::app
