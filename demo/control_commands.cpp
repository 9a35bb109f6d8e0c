// The demo control channel's commands, the same on every system (the endpoint that carries
// them is platform/local_endpoint.hpp, served by control_channel.cpp).
//
// Each request is one line of JSON, each reply one line of JSON: {"ok":true,...} or
// {"ok":false,"error":"..."}. Only processes of the same user may connect; a connection
// beyond those served at once waits until one of them ends. Devices are named ("mouse0" is
// plugged at start); "device" defaults to "mouse0" where a command needs one.
//
//   {"cmd":"list"}
//       -> {"ok":true,"devices":[{"device":"mouse0","family":"mouse","plugged":true,
//                                 "paths":["sim/mouse0/cfg","sim/mouse0/ptr"]}]}
//          "paths"[0] is the device key the pages see.
//   {"cmd":"plug","device":"mouse1","family":"mouse"}
//       plugs a device back in, or a new one of that family (default "mouse"; "keyboard";
//       "dongle": a receiver with its paired wireless mouse; "cabled": a wired mouse with the
//       identity of that wireless mouse) -> {"ok":true}
//   {"cmd":"plug","device":"mouse1","family":"mouse","condition":C}
//       a new wired mouse that cannot be used: C is "denied" (the system refuses to open it, as
//       without the udev rule), "silent" (it never answers) or "unknownFirmware" (its firmware
//       identity is in no model) -> {"ok":true}
//   {"cmd":"unplug","device":"mouse0"}                       -> {"ok":true}
//   {"cmd":"press","device":"mouse0","button":"dpi"|"mode"}
//       the mouse changes its DPI stage (or mode) and sends its status report -> {"ok":true}
//   {"cmd":"flash","device":"mouse0","address":0,"length":256}
//       the emulated flash (whole when address/length are left out) -> {"ok":true,"hex":"0a1b..."}
//   {"cmd":"state","device":"mouse0"}
//       -> {"ok":true,"plugged":true,"state":{"Mode":0,"Modes":[{"DPIStage":1,"USBRate":3,
//          "WLRate":1},...],"SensorID":3,"DPICodes":[7,15,...],"LED":{"Mode","Direction",
//          "Brightness","Speed","Color"},"Advanced":{"WLPrimarySleep",...,"MoveWakeUp"},
//          "KeyMap":"<hex>","Config":"<hex>","LayerValid":[...],"ConfigValid":true,
//          "TakeIntoUseCount":0,"ResetCount":0,"RefusedCommits":0,"RefusedErases":0,
//          "BootRequested":false,"Reports":12,
//          "Identity":{"DeviceID":1511800327,"FWID":7405586,"FWVersion":258}}}
//       KeyMap and Config are the key map and configuration block the mouse runs on.
//   "keyboard0" (a wired keyboard, model 0x00960025) is plugged at start too. For it:
//   {"cmd":"press","device":"keyboard0","button":B}
//       a lighting key pressed on the keyboard, B one of "effect", "brightnessUp",
//       "brightnessDown", "speedUp", "speedDown", "color", "direction": the keyboard changes
//       its effect and sends its state report -> {"ok":true}
//   {"cmd":"flash","device":"keyboard0","address":4096,"length":256}
//       its flash: the key map at 0 (4096 bytes), the custom lighting block at 4096 (256)
//   {"cmd":"state","device":"keyboard0"}
//       -> {"ok":true,"plugged":true,"state":{"LED":{"Mode","Direction","Brightness","Speed",
//          "Color"},"KeyMap":"<hex>","LayerValid":[...],"CustomLE":"<hex>","LastFrame":"<hex>",
//          "Frames":0,"Commits":0,"RefusedCommits":0,"ResetCount":0,"BootRequested":false,
//          "Reports":12}}
//       LastFrame is the last complete LED frame (240 bytes; "" before the first).
//   {"cmd":"fault","device":"mouse0","fault":F,"count":n,"ms":d}
//       on the device's configuration interface; F is one of
//       "drop" (the next n answers are lost), "late" (the next n answers come d ms late),
//       "corrupt" (the next n answers are garbled), "failWrites" (the next n writes fail),
//       "vanish" (the device is gone after n more writes), "failOpens" (the next n opens
//       fail), "latency" (every answer comes d ms after its request), "denyAccess" (n > 0: every
//       open is refused as without the udev rule; n = 0: access again), "mute" (n > 0: no
//       answer ever comes; n = 0: it answers again) -> {"ok":true}
//   {"cmd":"battery","device":"dongle0","peer":"mouse"|"keyboard","percent":74,"charging":false}
//       a peer of a dongle ("peer" defaults to "mouse") reports a new battery level and
//       charging state; left-out fields keep their value -> {"ok":true}
//   {"cmd":"link","device":"dongle0","peer":"mouse"|"keyboard","online":false}
//       the wireless mouse leaves (or comes back into) range, or the keyboard's link goes
//       down (or up); the dongle sends its link report -> {"ok":true}
//   "press", "state" and "flash" on a dongle reach its paired wireless mouse, and
//   "state" adds {"Link":{"Mouse":{"Online","Charge","Battery"},"KB":{...}}}.
//   {"cmd":"upgrade","device":"mouse0","fault":F,"at":n,"replug":true}
//       the firmware upgrade of a wired mouse ("mouse", "cabled"), the keyboard or a dongle:
//       each restarts into its own boot loader (at its path prefix + "/boot") and comes back
//       running the image written. F makes the next upgrade (or the one its boot loader runs
//       now) fail: "vanish" (the boot loader leaves the bus when the host commits chunk
//       n + 1; default 10), "corrupt" (the next read of flash address n comes back
//       inverted), "refuse" (the commit of chunk n + 1 is refused; default 0), "refuseBegin"
//       (the erase is refused), "refuseStart" (the start of the new firmware is refused),
//       "noReturn" (the new firmware never comes up), "foreign" (once listed, the boot
//       loader names itself as one no image of ours is for), "hidden" (its flash names no
//       model, so it is never listed), "none". "replug" plugs a boot loader that vanished
//       back in. "unplug" of a device in its boot loader unplugs the boot loader too. Every
//       field but "device" may be left out
//       -> {"ok":true,"bootLoader":null|{"path":"sim/mouse0/boot","plugged":true,
//          "Commits":12,"AppStarted":false}}
//   {"cmd":"faultAt","device":"mouse0","at":n,"fault":"failWrite"|"drop"|"vanish"}
//       the nth write from now (1: the next) on the configuration interface fails, loses its
//       answers, or is the last before the device is gone; the writes before it pass, so an
//       operation can be cut in its middle. "at":0 clears it -> {"ok":true}
//   {"cmd":"traffic","device":"mouse0","count":n}
//       the last n reports (default 32, at most 1024) on the configuration interface, oldest
//       first: written by the host ("out") or sent by the device as the host got it ("in")
//       -> {"ok":true,"reports":[{"dir":"out","hex":"0a01..."},{"dir":"in","hex":"..."}]}
//   {"cmd":"writeFlash","device":"mouse0","address":a,"hex":"0a1b..."}
//       puts bytes into the emulated flash as they stand (no erase rules), for a test that
//       needs a given flash content -> {"ok":true}
#include "demo/control_channel.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

namespace telvik::demo {

using Json = nlohmann::json;

namespace {

std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, std::size_t length = std::string::npos) {
    static const char* d = "0123456789abcdef";
    std::string out;
    std::size_t end = length == std::string::npos ? bytes.size() : std::min(bytes.size(), from + length);
    for (std::size_t i = from; i < end; ++i) {
        out.push_back(d[bytes[i] >> 4]);
        out.push_back(d[bytes[i] & 15]);
    }
    return out;
}

Json fail(const std::string& why) { return {{"ok", false}, {"error", why}}; }

Json mouseState(const sim::mouse::MouseState& s) {
    Json modes = Json::array();
    for (const auto& m : s.Modes) modes.push_back({{"DPIStage", m.DPIStage}, {"USBRate", m.USBRate}, {"WLRate", m.WLRate}});
    return {
        {"Mode", s.Mode},
        {"Modes", modes},
        {"SensorID", s.SensorID},
        {"DPICodes", s.DPICodes},
        {"LED", {{"Mode", s.LED.Mode}, {"Direction", s.LED.Direction}, {"Brightness", s.LED.Brightness},
                 {"Speed", s.LED.Speed}, {"Color", s.LED.Color}}},
        {"Advanced", {{"WLPrimarySleep", s.Advanced.WLPrimarySleep}, {"WLDeepSleep", s.Advanced.WLDeepSleep},
                      {"BLEPrimarySleep", s.Advanced.BLEPrimarySleep}, {"BLEDeepSleep", s.Advanced.BLEDeepSleep},
                      {"SilentAltitude", s.Advanced.SilentAltitude}, {"UltraLowDelay", s.Advanced.UltraLowDelay},
                      {"UltraLowPower", s.Advanced.UltraLowPower}, {"RippleControl", s.Advanced.RippleControl},
                      {"MoveWakeUp", s.Advanced.MoveWakeUp}}},
        {"KeyMap", hex(s.KeyMapInUse)},
        {"Config", hex(s.ConfigInUse)},
        {"LayerValid", s.LayerValid},
        {"ConfigValid", s.ConfigValid},
        {"TakeIntoUseCount", s.TakeIntoUseCount},
        {"ResetCount", s.ResetCount},
        {"RefusedCommits", s.RefusedCommits},
        {"RefusedErases", s.RefusedErases},
        {"BootRequested", s.BootRequested},
        {"Reports", s.Reports},
    };
}

// What the device says it is: its radio id, firmware id and firmware version.
Json mouseIdentity(const sim::mouse::MouseFactory& f) {
    return {{"DeviceID", f.DeviceID}, {"FWID", f.FWID}, {"FWVersion", f.FWVersion}};
}

std::string textOf(const Json& req, const char* key, const char* def) {
    auto it = req.find(key);
    return it != req.end() && it->is_string() ? it->get<std::string>() : std::string(def);
}

long long numberOf(const Json& req, const char* key, long long def) {
    auto it = req.find(key);
    return it != req.end() && it->is_number_integer() ? it->get<long long>() : def;
}

// Hex text to bytes; false on an odd length or a character that is not a hex digit.
bool unhex(const std::string& text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2 != 0) return false;
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

// ---- commands for any family: the wire log, a fault at one write, flash content ----

Json trafficCommand(const Json& req, sim::VirtualDevice& cfg) {
    const long long count = numberOf(req, "count", 32);
    if (count < 0 || count > static_cast<long long>(sim::VirtualDevice::kTrafficLimit))
        return fail("count out of range");
    Json reports = Json::array();
    for (const auto& t : cfg.traffic(static_cast<std::size_t>(count)))
        reports.push_back({{"dir", t.written ? "out" : "in"}, {"hex", hex(t.bytes)}});
    return {{"ok", true}, {"reports", reports}};
}

Json faultAtCommand(const Json& req, sim::VirtualDevice& cfg) {
    const long long at = numberOf(req, "at", -1);
    if (at < 0 || at > 1000000) return fail("\"at\" missing or out of range");
    const std::string fault = textOf(req, "fault", "failWrite");
    sim::WriteFault kind;
    if (fault == "failWrite") kind = sim::WriteFault::Fail;
    else if (fault == "drop") kind = sim::WriteFault::Drop;
    else if (fault == "vanish") kind = sim::WriteFault::Vanish;
    else return fail("unknown fault: " + fault);
    cfg.faultAtWrite(static_cast<int>(at), kind);
    return {{"ok", true}};
}

Json writeFlashCommand(const Json& req, DemoDevice& d) {
    if (!d.mouse) return fail("no flash for this device");
    std::vector<std::uint8_t> bytes;
    if (!unhex(textOf(req, "hex", ""), bytes)) return fail("\"hex\" is not hex text");
    const long long address = numberOf(req, "address", -1);
    if (address < 0 || static_cast<std::size_t>(address) > sim::mouse::kFlashBytes ||
        bytes.size() > sim::mouse::kFlashBytes - static_cast<std::size_t>(address))
        return fail("address or length out of range");
    d.mouse->pokeFlash(static_cast<std::size_t>(address), bytes);
    return {{"ok", true}};
}

// The commands above by name; absent for a name that is not one of them.
std::optional<Json> genericCommand(const std::string& cmd, const Json& req, DemoDevice* d, const std::string& name) {
    if (cmd != "traffic" && cmd != "faultAt" && cmd != "writeFlash") return std::nullopt;
    if (!d) return fail("no device named " + name);
    if (cmd == "traffic") return trafficCommand(req, *d->interfaces.front());
    if (cmd == "faultAt") return faultAtCommand(req, *d->interfaces.front());
    return writeFlashCommand(req, *d);
}

bool plugged(const DemoDevice& d) { return !d.interfaces.empty() && d.interfaces.front()->plugged(); }

Json keyboardState(const sim::keyboard::KeyboardFirmware& fw) {
    using namespace sim::keyboard;
    const KeyboardState s = fw.state();
    const std::vector<std::uint8_t> flash = fw.flash();
    std::vector<bool> layers;
    for (std::size_t l = 0; l < kLayers; ++l) layers.push_back(fw.layerValid(l));
    return {
        {"LED", {{"Mode", s.LED.Mode}, {"Direction", s.LED.Direction}, {"Brightness", s.LED.Brightness},
                 {"Speed", s.LED.Speed}, {"Color", s.LED.Color}}},
        {"KeyMap", hex(flash, 0, kKeyMapBytes)},
        {"LayerValid", layers},
        {"CustomLE", hex(flash, kCustomLEAt, kCustomLEBytes)},
        {"LastFrame", hex(s.LastFrame)},
        {"Frames", s.Frames},
        {"Commits", s.Commits},
        {"RefusedCommits", s.RefusedCommits},
        {"ResetCount", s.ResetCount},
        {"BootRequested", s.BootRequested},
        {"Reports", s.Reports},
    };
}

// The keyboard's lighting keys by the names the channel takes.
std::optional<sim::keyboard::LightingKey> lightingKey(const std::string& name) {
    using sim::keyboard::LightingKey;
    static const std::map<std::string, LightingKey> keys = {
        {"effect", LightingKey::NextEffect},        {"brightnessUp", LightingKey::BrightnessUp},
        {"brightnessDown", LightingKey::BrightnessDown}, {"speedUp", LightingKey::SpeedUp},
        {"speedDown", LightingKey::SpeedDown},      {"color", LightingKey::NextColor},
        {"direction", LightingKey::Direction}};
    auto it = keys.find(name);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

// "state" and "press" on a keyboard.
Json keyboardRequest(const std::string& cmd, DemoDevice& d, const std::string& button) {
    if (cmd == "state") return {{"ok", true}, {"plugged", plugged(d)}, {"state", keyboardState(*d.keyboard)}};
    if (!plugged(d)) return fail("the device is unplugged");
    auto key = lightingKey(button);
    if (!key) return fail("unknown button: " + button);
    d.keyboard->pressLightingKey(*key, *d.interfaces.front());
    return {{"ok", true}};
}

// Where a device's buttons report: the wired mouse's own interface, or the radio of the
// wireless mouse behind a dongle.
sim::Bus& buttonBus(DemoDevice& d, sim::VirtualDevice& cfg) {
    if (d.dongle) return d.dongle->mouseRadio();
    return cfg;
}

Json linkState(const sim::dongle::DongleState& s) {
    auto peer = [](const sim::dongle::PeerLink& p) {
        return Json{{"Online", p.Online}, {"Charge", p.Charge}, {"Battery", p.Battery}};
    };
    return {{"Mouse", peer(s.Mouse)}, {"KB", peer(s.KB)}};
}

// The link commands of a dongle's peers: "battery" and "link".
Json wirelessCommand(const std::string& cmd, const Json& req, DemoDevices& devices) {
    auto field = [&](const char* key) -> const Json* {
        auto it = req.find(key);
        return it == req.end() ? nullptr : &*it;
    };
    const Json* name = field("device");
    const Json* peer = field("peer");
    if ((name && !name->is_string()) || (peer && !peer->is_string())) return fail("\"device\" and \"peer\" are texts");
    auto d = devices.find(name ? name->get<std::string>() : "dongle0");
    if (!d || !d->dongle) return fail("no dongle of that name");
    const std::string who = peer ? peer->get<std::string>() : "mouse";
    if (who != "mouse" && who != "keyboard") return fail("\"peer\" is \"mouse\" or \"keyboard\"");
    sim::dongle::DongleFirmware& dongle = *d->dongle;
    const sim::dongle::DongleState now = dongle.state();
    sim::dongle::PeerLink link = who == "mouse" ? now.Mouse : now.KB;

    if (cmd == "battery") {
        const Json* percent = field("percent");
        const Json* charging = field("charging");
        if (percent && (!percent->is_number_integer() || percent->get<long long>() < 0 || percent->get<long long>() > 100))
            return fail("\"percent\" is a whole number from 0 to 100");
        if (charging && !charging->is_boolean()) return fail("\"charging\" is true or false");
        if (percent) link.Battery = static_cast<std::uint8_t>(percent->get<long long>());
        if (charging) link.Charge = charging->get<bool>();
        if (who == "mouse") dongle.setMouseBattery(link.Battery, link.Charge);
        else dongle.setKeyboardLink(link);
        return {{"ok", true}};
    }
    const Json* online = field("online");
    if (!online || !online->is_boolean()) return fail("\"online\" is true or false");
    if (who == "mouse") {
        if (online->get<bool>() && !d->mouse) return fail("no mouse is paired with this dongle");
        dongle.setMouseInRange(online->get<bool>());
    } else {
        link.Online = online->get<bool>();
        dongle.setKeyboardLink(link);
    }
    return {{"ok", true}};
}

// {"cmd":"upgrade"}: arms the next upgrade's fault, replugs a vanished boot loader, and
// tells where the boot loader stands.
Json upgradeCommand(DemoDevices& devices, const Json& req, const std::string& name) {
    if (!devices.find(name)) return fail("no device named " + name);
    if (auto f = req.find("fault"); f != req.end()) {
        static const std::map<std::string, UpgradeFault::Kind> kinds = {
            {"none", UpgradeFault::Kind::None},
            {"vanish", UpgradeFault::Kind::Vanish},
            {"corrupt", UpgradeFault::Kind::CorruptReadBack},
            {"refuse", UpgradeFault::Kind::RefuseCommit},
            {"refuseBegin", UpgradeFault::Kind::RefuseBegin},
            {"refuseStart", UpgradeFault::Kind::RefuseStart},
            {"noReturn", UpgradeFault::Kind::NoReturn},
            {"foreign", UpgradeFault::Kind::Foreign},
            {"hidden", UpgradeFault::Kind::Hidden},
        };
        auto kind = f->is_string() ? kinds.find(f->get<std::string>()) : kinds.end();
        if (kind == kinds.end()) return fail("unknown upgrade fault");
        UpgradeFault fault{kind->second, kind->second == UpgradeFault::Kind::Vanish ? 10u : 0u};
        if (auto at = req.find("at"); at != req.end()) {
            if (!at->is_number_unsigned() || at->get<std::uint64_t>() > 0xFFFF) return fail("at out of range");
            fault.at = at->get<std::uint32_t>();
        }
        if (std::string err = devices.armUpgradeFault(name, fault); !err.empty()) return fail(err);
    }
    auto boot = devices.bootInterface(name);
    if (auto r = req.find("replug"); r != req.end() && r->is_boolean() && r->get<bool>()) {
        if (!boot) return fail("the device is not in its boot loader");
        if (!boot->plugged()) boot->replug();
    }
    Json state = nullptr;
    if (auto fw = devices.bootLoader(name); fw && boot) {
        const auto s = fw->state();
        state = {{"path", boot->info().Path}, {"plugged", boot->plugged()}, {"Commits", s.Commits},
                 {"AppStarted", s.AppStarted}};
    }
    return {{"ok", true}, {"bootLoader", state}};
}

}  // namespace

std::string DemoControl::handle(const std::string& line) {
    Json req = Json::parse(line, nullptr, false);
    if (req.is_discarded() || !req.is_object()) return fail("a request is one JSON object a line").dump();
    auto text = [&](const char* key, const char* def) {
        auto it = req.find(key);
        return it != req.end() && it->is_string() ? it->get<std::string>() : std::string(def);
    };
    auto number = [&](const char* key, long long def) {
        auto it = req.find(key);
        return it != req.end() && it->is_number_integer() ? it->get<long long>() : def;
    };
    const std::string cmd = text("cmd", "");
    const std::string name = text("device", "mouse0");

    if (cmd == "list") {
        Json list = Json::array();
        for (const auto& d : devices_.all()) {
            Json paths = Json::array();
            for (const auto& i : d->interfaces) paths.push_back(i->info().Path);
            list.push_back({{"device", d->name}, {"family", d->family}, {"plugged", plugged(*d)}, {"paths", paths}});
        }
        return Json{{"ok", true}, {"devices", list}}.dump();
    }
    if (cmd == "plug") {
        if (auto d = devices_.find(name)) {
            if (!plugged(*d))
                for (auto& i : d->interfaces) i->replug();
            return Json{{"ok", true}}.dump();
        }
        std::string err = devices_.add(name, text("family", "mouse"), text("condition", ""));
        return err.empty() ? Json{{"ok", true}}.dump() : fail(err).dump();
    }
    if (cmd == "link" || cmd == "battery") return wirelessCommand(cmd, req, devices_).dump();
    if (cmd == "upgrade") return upgradeCommand(devices_, req, name).dump();
    if (cmd.empty()) return fail("missing \"cmd\"").dump();

    auto d = devices_.find(name);
    if (auto reply = genericCommand(cmd, req, d.get(), name)) return reply->dump();
    if (cmd != "unplug" && cmd != "press" && cmd != "flash" && cmd != "state" && cmd != "fault")
        return fail("unknown command: " + cmd).dump();
    if (!d) return fail("no device named " + name).dump();
    sim::VirtualDevice& cfg = *d->interfaces.front();
    if (d->keyboard && (cmd == "state" || cmd == "press")) return keyboardRequest(cmd, *d, text("button", "")).dump();

    if (cmd == "unplug") {
        for (auto& i : d->interfaces) i->unplug();
        if (auto boot = devices_.bootInterface(name)) boot->unplug();
        return Json{{"ok", true}}.dump();
    }
    if (cmd == "state") {
        if (!d->mouse) return fail("no state for this device").dump();
        Json state = mouseState(d->mouse->state());
        state["Identity"] = mouseIdentity(d->mouse->factory());
        if (d->dongle) state["Link"] = linkState(d->dongle->state());
        return Json{{"ok", true}, {"plugged", plugged(*d)}, {"state", state}}.dump();
    }
    if (cmd == "flash") {
        if (!d->mouse && !d->keyboard) return fail("no flash for this device").dump();
        auto flash = d->mouse ? d->mouse->flash() : d->keyboard->flash();
        long long address = number("address", 0), length = number("length", static_cast<long long>(flash.size()));
        if (address < 0 || length < 0 || static_cast<std::size_t>(address) > flash.size())
            return fail("address or length out of range").dump();
        return Json{{"ok", true}, {"hex", hex(flash, static_cast<std::size_t>(address), static_cast<std::size_t>(length))}}
            .dump();
    }
    if (cmd == "press") {
        if (!plugged(*d)) return fail("the device is unplugged").dump();
        const std::string button = text("button", "");
        if (!d->mouse) return fail("no buttons on this device").dump();
        if (button == "dpi") d->mouse->pressDPIButton(buttonBus(*d, cfg));
        else if (button == "mode") d->mouse->pressModeButton(buttonBus(*d, cfg));
        else return fail("unknown button: " + button).dump();
        return Json{{"ok", true}}.dump();
    }
    // fault
    const std::string fault = text("fault", "");
    const long long count = number("count", 1), ms = number("ms", 0);
    if (count < 0 || ms < 0 || count > 1000000 || ms > 600000) return fail("count or ms out of range").dump();
    const int n = static_cast<int>(count);
    if (fault == "drop") cfg.dropAnswers(n);
    else if (fault == "late") cfg.lateAnswers(n, std::chrono::milliseconds(ms));
    else if (fault == "corrupt") cfg.corruptAnswers(n);
    else if (fault == "failWrites") cfg.failWrites(n);
    else if (fault == "vanish") cfg.vanishAfterWrites(n);
    else if (fault == "failOpens") cfg.failOpens(n);
    else if (fault == "latency") cfg.setLatency(std::chrono::milliseconds(ms));
    else if (fault == "denyAccess") cfg.denyAccess(n > 0);
    else if (fault == "mute") cfg.mute(n > 0);
    else return fail("unknown fault: " + fault).dump();
    return Json{{"ok", true}}.dump();
}

}  // namespace telvik::demo
