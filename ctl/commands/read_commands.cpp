// list and show.
#include <iomanip>
#include <sstream>

#include "ctl/commands/commands.hpp"

namespace telvik::ctl {

namespace {

unsigned num(const nlohmann::ordered_json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_number_unsigned() ? j[key].get<unsigned>() : 0u;
}

std::string hex(unsigned v, int digits) {
    std::ostringstream s;
    s << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << v;
    return s.str();
}

// "V7.01" as the pages write a version: its high and low byte.
std::string version(unsigned v) {
    std::ostringstream s;
    s << (v >> 8) << "." << std::setw(2) << std::setfill('0') << (v & 0xff);
    return s.str();
}

std::string firmwareText(const nlohmann::ordered_json& info) {
    unsigned id = num(info, "RealFWID") ? num(info, "RealFWID") : num(info, "FWID");
    return "firmware " + hex(id, 8) + " V" + version(num(info, "FWVersion"));
}

// The state of a wireless device's link, from its receiver's record.
std::string linkText(const std::vector<NamedDevice>& all, const NamedDevice& d) {
    std::string dongleKey = d.data.value("Dongle", "");
    for (const auto& other : all) {
        if (other.key != dongleKey || !other.data.contains("Info") || !other.data["Info"].is_object()) continue;
        const auto& info = other.data["Info"];
        const auto& peer = d.type == "Keyboard" ? info["KB"] : info["Mouse"];
        if (!peer.is_object()) break;
        if (!peer.value("Online", false)) return "offline";
        std::string s = "online, battery " + std::to_string(num(peer, "Battery")) + "%";
        if (peer.value("Charge", false)) s += ", charging";
        return s;
    }
    return "link unknown";
}

std::string unusableText(Context& ctx, const nlohmann::ordered_json& u, const std::string& command) {
    std::string reason = u.value("Reason", "");
    if (reason == "permission") return ctx.tr("unusable_permission") + (command.empty() ? "" : "\n      " + command);
    if (reason == "no_answer") return ctx.tr("unusable_no_answer");
    if (reason == "unknown_model")
        return ctx.tr("unusable_unknown_model") + " firmware " + hex(num(u, "FWID"), 8) + " V" + version(num(u, "FWVersion"));
    return reason;
}

std::string effectName(const Description& desc, unsigned mode) {
    for (const auto& e : desc.effects)
        if (e.value == static_cast<int>(mode)) return e.name;
    return "effect " + std::to_string(mode);
}

std::string label(const std::vector<std::string>& labels, unsigned code) {
    return code < labels.size() ? labels[code] : "code " + std::to_string(code);
}

}  // namespace

int cmdList(const Args& a, Context& ctx) {
    if (!a.words.empty()) usage("list takes no arguments");
    Reply list = ask(ctx, "GetDeviceList");
    Reply unusable = ask(ctx, "GetUnusableDevices");
    auto devices = nameDevices(list.payload);
    const nlohmann::ordered_json& bad = unusable.payload.is_object() ? unusable.payload : nlohmann::ordered_json::object();
    if (a.json) {
        nlohmann::ordered_json out = {{"Devices", nlohmann::ordered_json::array()},
                              {"Unusable", bad.contains("Devices") ? bad["Devices"] : nlohmann::ordered_json::array()},
                              {"AccessCommand", bad.value("AccessCommand", "")}};
        for (const auto& d : devices) out["Devices"].push_back({{"Name", d.name}, {"Device", d.key}, {"Data", d.data}});
        ctx.out << out.dump(2) << "\n";
        return kDone;
    }
    for (const auto& d : devices) {
        ctx.out << std::left << std::setw(11) << d.name << std::setw(30)
                << (d.modelName.empty() ? "(" + d.modelID + ")" : d.modelName);
        if (d.bootLoader) ctx.out << ctx.tr("ctl_in_boot_loader");
        else if (d.wireless) ctx.out << "wireless, " << linkText(devices, d);
        else if (d.data.contains("Info") && d.data["Info"].is_object()) ctx.out << "wired, " << firmwareText(d.data["Info"]);
        else ctx.out << "wired";
        ctx.out << "\n";
    }
    if (bad.contains("Devices") && bad["Devices"].is_array())
        for (const auto& u : bad["Devices"]) {
            ctx.out << std::left << std::setw(11) << "-" << std::setw(30)
                    << (u.value("Product", "").empty() ? u.value("Path", "") : u.value("Product", "")) << ctx.tr("ctl_unusable")
                    << " (" << u.value("Path", "") << "): " << unusableText(ctx, u, bad.value("AccessCommand", "")) << "\n";
        }
    if (devices.empty() && (!bad.contains("Devices") || bad["Devices"].empty())) ctx.err << ctx.tr("ctl_no_devices") << "\n";
    return kDone;
}

int cmdShow(const Args& a, Context& ctx) {
    if (a.words.size() != 1) usage("show takes one DEVICE");
    auto all = listDevices(ctx);
    Resolution res = resolveDevice(all, a.words[0]);
    if (!res.device) findDevice(ctx, a.words[0]);  // ends the command with what there is
    const NamedDevice d = *res.device;
    const bool mouse = d.type == "Mouse" && !d.bootLoader;
    nlohmann::ordered_json dpis = nullptr, config = nullptr;
    if (mouse) {
        dpis = ask(ctx, "GetDPI", nlohmann::ordered_json{{"Device", d.key}}).payload;
        config = ask(ctx, "GetConfigData", nlohmann::ordered_json{{"Device", d.key}}).payload;
    }
    if (a.json) {
        nlohmann::ordered_json out = {{"Name", d.name}, {"Device", d.key}, {"Data", d.data}};
        if (mouse) {
            out["DPI"] = dpis;
            out["Config"] = config;
        }
        ctx.out << out.dump(2) << "\n";
        return kDone;
    }
    const std::string modelID = pageModelID(ctx, d);
    Description desc = describeModel(modelID).value_or(Description{});
    auto& o = ctx.out;
    o << d.name << ": " << (d.modelName.empty() ? d.modelID : d.modelName) << " (" << modelID << ")\n";
    o << "  device key:  " << d.key << "\n";
    if (d.bootLoader) {
        o << "  " << ctx.tr("ctl_in_boot_loader") << "\n";
        return kDone;
    }
    if (!d.data.contains("Info") || !d.data["Info"].is_object()) {
        o << "  " << (d.wireless ? linkText(all, d) : ctx.tr("ctl_no_answer", {d.name})) << "\n";
        return kDone;
    }
    const auto& info = d.data["Info"];
    o << "  " << firmwareText(info) << "\n";
    if (d.wireless) o << "  link:        " << linkText(all, d) << "\n";
    if (d.type == "Mouse") {
        const unsigned mode = num(info, "Mode");
        o << "  mode:        " << mode + 1 << "\n";
        if (dpis.is_array()) {
            o << "  DPI stages: ";
            int n = 0;
            for (const auto& s : dpis) {
                unsigned value = num(s, "Value");
                if (value == 0xFF) break;
                std::string dpi = s.value("DPI", 0) ? std::to_string(s.value("DPI", 0)) : "code " + std::to_string(value);
                if (desc.sensor.is_array())
                    for (const auto& e : desc.sensor)
                        if (num(e, "Value") == value) dpi = std::to_string(e.value("DPI", 0));
                o << " " << ++n << ":" << dpi;
            }
            o << "\n";
        }
        auto perMode = [&](const char* key, const char* title, const std::vector<std::string>* labels, int add) {
            if (!info.contains(key) || !info[key].is_array()) return;
            o << "  " << title;
            int m = 0;
            for (const auto& v : info[key]) {
                unsigned code = v.is_number_unsigned() ? v.get<unsigned>() : 0;
                o << " " << ++m << ":" << (labels ? label(*labels, code) : std::to_string(code + add));
            }
            o << "\n";
        };
        perMode("DPILevels", "stage/mode: ", nullptr, 1);
        perMode("USBReports", "USB rate:    ", &kReportRates, 0);
        perMode("WLReports", "wireless:    ", &kReportRates, 0);
        const auto& adv = info["AdvanceSetting"];
        if (adv.is_object()) {
            o << "  advanced:    WLPrimarySleep=" << label(kPrimarySleep, num(adv, "WLPrimarySleep"))
              << " WLDeepSleep=" << label(kDeepSleep, num(adv, "WLDeepSleep"))
              << " BLEPrimarySleep=" << label(kPrimarySleep, num(adv, "BLEPrimarySleep"))
              << " BLEDeepSleep=" << label(kDeepSleep, num(adv, "BLEDeepSleep"));
            if (desc.advance.value("SilentAltitude", true))
                o << " SilentAltitude=" << label(kAltitudes, num(adv, "SilentAltitude"));
            for (const char* k : {"UltraLowDelay", "UltraLowPower", "RippleControl", "MoveWakeUp"}) {
                if (std::string(k) == "UltraLowDelay" && !desc.advance.value("UltralowDelay", true)) continue;
                o << " " << k << "=" << (adv.value(k, false) ? "on" : "off");
            }
            o << "\n";
        }
        if (config.is_object() && desc.sensor.is_array()) {
            auto snipe = [&](const char* key) {
                unsigned v = num(config[key], "Value");
                for (const auto& e : desc.sensor)
                    if (num(e, "Value") == v) return std::to_string(e.value("DPI", 0));
                return std::string("-");
            };
            o << "  snipe DPI:   plus " << snipe("SnipeDPIPlus") << ", minus " << snipe("SnipeDPISub") << "\n";
        }
    }
    const auto& le = info["LEDEffect"];
    if (le.is_object() && !desc.effects.empty()) {
        const unsigned m = num(le, "BLMode");
        o << "  lighting:    " << effectName(desc, m) << " brightness " << num(le, "Brightness") << " speed "
          << 4 - std::min(4u, num(le, "Speed")) << " colour " << label(kColours, num(le, "Color")) << " direction "
          << (num(le, "BLDirection") ? 1 : 0) << "\n";
        o << "  effects:    ";
        for (const auto& e : desc.effects) o << " \"" << e.name << "\"";
        o << "\n";
    }
    return kDone;
}

}  // namespace telvik::ctl
