// The low-battery notice of wireless mice and the tray's battery tooltip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/events/battery_watch.hpp"

using telvik::app::BatteryAlarm;
using telvik::app::BatteryWatch;
using namespace telvik::driver;

namespace {

struct Report {
    bool online, charging;
    int percent;
    bool notifies;
};

}  // namespace

// Once per discharge: below 15 % it speaks once; only a charge above 20 % arms it again.
TEST(BatteryAlarm, SpeaksOncePerDischarge) {
    const std::vector<std::vector<Report>> runs = {
        {{true, false, 74, false}, {true, false, 15, false}, {true, false, 14, true}, {true, false, 9, false},
         {true, false, 3, false}},
        // Charging to 20 % is not enough; above 20 % the next drop is told again.
        {{true, false, 10, true}, {true, true, 18, false}, {true, false, 20, false}, {true, false, 12, false},
         {true, true, 21, false}, {true, false, 14, true}},
        // While charging nothing is told, even below the mark; nor while the mouse is away.
        {{true, true, 5, false}, {false, false, 5, false}, {true, false, 5, true}},
        // An offline mouse reads 0 % but that is no level.
        {{false, false, 0, false}, {true, false, 50, false}},
        // Leaving range and coming back in the same discharge does not repeat it.
        {{true, false, 13, true}, {false, false, 0, false}, {true, false, 13, false}},
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        BatteryAlarm alarm;
        for (std::size_t i = 0; i < runs[r].size(); ++i) {
            const Report& x = runs[r][i];
            EXPECT_EQ(alarm.report(x.online, x.charging, x.percent), x.notifies) << "run " << r << " report " << i;
        }
    }
}

namespace {

std::shared_ptr<const DeviceData> record(const std::string& type, bool rf, RFDeviceInfo mouse) {
    auto d = std::make_shared<DeviceData>();
    auto m = std::make_shared<Model>();
    m->Name = type == "Mouse" ? "Wraith Air" : "Receiver";
    m->Type = type;
    d->Model = m;
    d->RFDevice = rf;
    auto info = std::make_shared<DeviceInfo>();
    info->Mouse = mouse;
    d->Info = info;
    return d;
}

RFDeviceInfo peer(bool online, int battery, bool charge = false) {
    RFDeviceInfo p;
    p.Online = online;
    p.Battery = static_cast<std::uint8_t>(battery);
    p.Charge = charge;
    return p;
}

}  // namespace

TEST(BatteryWatch, NotifiesTheWirelessMouseOnceAndShowsItsPercentInTheTooltip) {
    std::vector<std::string> notices, tooltips;
    BatteryWatch watch({[&](const std::string& t, const std::string& b) { notices.push_back(t + ": " + b); },
                        [&](const std::string& t) { tooltips.push_back(t); },
                        [](std::string_view key) -> std::string {
                            if (key == "ux_low_battery_title") return "Low battery";
                            if (key == "ux_low_battery_body") return "{0} has {1}% left";
                            if (key == "ux_tray_battery") return "{0}: {1}%";
                            return "";
                        }});
    // The dongle's own record carries the same peer state: it must not count twice.
    DeviceMap list{{"dongle", record("Dongle", false, peer(true, 40))}, {"dongle_mouse", record("Mouse", true, peer(true, 40))},
                   {"wired", record("Mouse", false, peer(false, 0))}};
    watch.listChanged(list);
    ASSERT_FALSE(tooltips.empty());
    EXPECT_EQ(tooltips.back(), "TELVIK\nWraith Air: 40%");

    DeviceInfo low;
    low.Mouse = peer(true, 12);
    watch.deviceChanged("dongle", low);  // the receiver's record: not the mouse's
    EXPECT_TRUE(notices.empty());
    watch.deviceChanged("dongle_mouse", low);
    watch.deviceChanged("dongle_mouse", low);
    low.Mouse = peer(true, 8);
    watch.deviceChanged("dongle_mouse", low);
    EXPECT_EQ(notices, std::vector<std::string>{"Low battery: Wraith Air has 12% left"});
    EXPECT_EQ(tooltips.back(), "TELVIK\nWraith Air: 8%");

    // Out of range: no percentage; unplugged receiver: the mouse leaves the tooltip.
    low.Mouse = peer(false, 0);
    watch.deviceChanged("dongle_mouse", low);
    EXPECT_EQ(tooltips.back(), "TELVIK");
    const auto before = tooltips.size();
    watch.listChanged({{"wired", record("Mouse", false, peer(false, 0))}});
    EXPECT_EQ(tooltips.size(), before) << "an unchanged tooltip is not set again";
    EXPECT_EQ(notices.size(), 1u);
}
