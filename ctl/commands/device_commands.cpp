// The settings of a device: each builds the payload the device's page sends for the same
// change, from the device's current state as listed.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "ctl/commands/commands.hpp"

namespace telvik::ctl {

namespace {

// The cast is needed because tolower is undefined for a negative char, which a byte of a non-ASCII
// letter can be.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty pieces are kept: "1,,3" gives three pieces and "" gives one. In cmdDPI the count therefore
// follows the commas, and number() then refuses the empty piece.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// A label of the list (letter case ignored; "1000" stands for "1000Hz" and so on) or its
// code; -1 when it is neither.
int codeOf(const std::vector<std::string>& labels, const std::string& word, const std::string& unit = {}) {
    // unit has to be given in lower case, as it is added to the lowered word: "1000" with "hz"
    // becomes "1000hz" and meets "1000Hz" at index 3. Without a unit the whole label must be
    // typed.
    const std::string w = lower(word);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (lower(labels[i]) == w || (!unit.empty() && lower(labels[i]) == w + unit)) return static_cast<int>(i);
    return -1;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += (s.empty() ? "" : " ") + e;
    return s;
}

// Reads an optional field without throwing; an absent field, a wrong type and a real 0 give the
// same 0. The library keeps a non-negative number parsed from text as unsigned, but one stored
// from a signed int is not, so this suits values as received and not those set by the commands
// here.
unsigned u(const nlohmann::ordered_json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_number_unsigned() ? j[key].get<unsigned>() : 0u;
}

// The current mode of a mouse, as its page takes it (0 to 3).
unsigned currentMode(const nlohmann::ordered_json& info) {
    unsigned m = u(info, "Mode");
    // A mode out of range counts as the first, like a missing one.
    return m < 4 ? m : 0;
}

// Values above 100 are music effects, so music picks the group that is searched, and a match in
// the other group gives null. Letter case does not matter in a name; a number must be typed as it
// is printed. The pointer leads into desc.effects, so desc has to outlive it.
const Effect* findEffect(const Description& desc, const std::string& word, bool music) {
    for (const auto& e : desc.effects)
        if ((e.value > 100) == music && (lower(e.name) == lower(word) || std::to_string(e.value) == word)) return &e;
    return nullptr;
}

// The names are quoted because they can hold spaces, as in "Audio Dance - Soft".
std::string effectNames(const Description& desc, bool music) {
    std::string s;
    for (const auto& e : desc.effects)
        if ((e.value > 100) == music) s += (s.empty() ? "\"" : ", \"") + e.name + "\"";
    return s;
}

// Waits until a device that restarted (a reset) answers again; its record then, or none
// within the bound.
std::optional<NamedDevice> waitForReturn(Context& ctx, const NamedDevice& d) {
    // steady_clock is not moved by changes to the system time. The bound is tested between rounds,
    // so a slow reply can take the wait past 15 seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        // An array from GetDPI shows that the device answers again. The list is then read anew,
        // because d still holds the state from before the restart, and the key finds the same
        // device in it. If its Info is not there yet, another round follows.
        if (ask(ctx, "GetDPI", nlohmann::ordered_json{{"Device", d.key}}).payload.is_array())
            for (auto& x : listDevices(ctx))
                if (x.key == d.key && x.data.contains("Info") && x.data["Info"].is_object()) return x;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

}  // namespace

// Builds a full list of stages and a stage for each mode, checks that the two fit together and
// sends both in one request. Either part can come from the command line or from the mouse, so
// changing one keeps the other. Nothing is written until the checks have passed.
int cmdDPI(const Args& a, Context& ctx) {
    if (a.words.empty()) usage("dpi needs a DEVICE");
    // The device and eight stages make nine words.
    if (a.words.size() > 9) usage("a mouse has at most eight DPI stages");
    NamedDevice d = findDevice(ctx, a.words[0], true);
    requireType(ctx, d, "Mouse");
    nlohmann::ordered_json info = infoOf(ctx, d);
    Description desc = descriptionOf(ctx, d);
    // On a non-const object [] adds an absent key as null, so a missing DPILevels fails the array
    // test here without an exception. The other commands read optional parts of info the same way.
    if (!desc.sensor.is_array() || desc.sensor.empty() || !info["DPILevels"].is_array()) failed(ctx.tr("ctl_refused", {d.name}));
    const auto& sensor = desc.sensor;
    std::string offered;
    for (const auto& e : sensor) offered += (offered.empty() ? "" : " ") + std::to_string(e.value("DPI", 0));
    // The stages: those given, else the mouse's own (as its page reads them back).
    nlohmann::ordered_json stages = nlohmann::ordered_json::array();
    if (a.words.size() > 1) {
        for (std::size_t i = 1; i < a.words.size(); ++i) {
            // The range is only a first sieve; the sensor's table decides which values are
            // offered.
            long long dpi = number(a.words[i], 1, 1000000, "a DPI stage");
            auto it = std::find_if(sensor.begin(), sensor.end(), [&](const nlohmann::ordered_json& e) { return e.value("DPI", 0LL) == dpi; });
            if (it == sensor.end()) usage(d.name + " offers no " + a.words[i] + " DPI; it offers " + offered);
            // The payload carries the sensor's whole entry, not the bare DPI number.
            stages.push_back(*it);
        }
    } else {
        Reply now = ask(ctx, "GetDPI", nlohmann::ordered_json{{"Device", d.key}});
        if (!now.payload.is_array()) failed(ctx.tr("ctl_no_answer", {d.name}));
        for (const auto& s : now.payload) {
            // Reading ends after eight stages, at a Value of 0xFF or, just below, at a Value that
            // the sensor's table lacks; the stages before that point are kept. The match is by
            // Value here, while typed stages are matched by DPI.
            if (stages.size() >= 8 || u(s, "Value") == 0xFF) break;
            auto it = std::find_if(sensor.begin(), sensor.end(), [&](const nlohmann::ordered_json& e) { return u(e, "Value") == u(s, "Value"); });
            if (it == sensor.end()) break;
            stages.push_back(*it);
        }
        if (!a.has("--levels")) usage("dpi needs stages, --levels or both");
    }
    nlohmann::ordered_json levels = info["DPILevels"];
    if (a.has("--levels")) {
        auto parts = split(a.option("--levels"), ',');
        if (parts.size() != levels.size())
            usage("--levels needs one stage for each of the " + std::to_string(levels.size()) + " modes");
        // The command line counts stages from 1 and the payload from 0: with four stages, 2,2,3,4
        // becomes 1,1,2,3. If no stage could be read back, the range is 1 to 0 and any value is
        // refused.
        for (std::size_t m = 0; m < parts.size(); ++m)
            levels[m] = number(parts[m], 1, static_cast<long long>(stages.size()), "a mode's stage") - 1;
    }
    // Needed for levels kept from the mouse: when two stages are given, a mode still at index 2
    // would point past the end. The sign is tested before the conversion to size_t, where a
    // negative value would turn into a huge one.
    for (std::size_t m = 0; m < levels.size(); ++m)
        if (!levels[m].is_number_integer() || levels[m].get<long long>() < 0 ||
            levels[m].get<std::size_t>() >= stages.size())
            usage("mode " + std::to_string(m + 1) + " uses a stage beyond the " + std::to_string(stages.size()) +
                  " given; give --levels");
    expectTrue(ctx, "SetDPI",
               {{"Device", d.key}, {"Mode", currentMode(info)}, {"DPI", {{"DPIs", stages}, {"DPILevels", levels}}}}, d.name);
    return kDone;
}

// Changes one entry in one or both lists and sends both lists whole, so the other modes, and a
// link not named, keep their rates as read. "--usb 500 --mode 2" stores code 2 at usb[1].
int cmdRate(const Args& a, Context& ctx) {
    if (a.words.size() != 1) usage("rate takes one DEVICE");
    if (!a.has("--usb") && !a.has("--wireless")) usage("rate needs --usb, --wireless or both");
    NamedDevice d = findDevice(ctx, a.words[0], true);
    requireType(ctx, d, "Mouse");
    nlohmann::ordered_json info = infoOf(ctx, d);
    nlohmann::ordered_json usb = info["USBReports"], wl = info["WLReports"];
    if (!usb.is_array() || !wl.is_array()) failed(ctx.tr("ctl_refused", {d.name}));
    unsigned mode = currentMode(info);
    // Without --mode the current mode is used. The range comes from the USB list; the wireless
    // list could be shorter, which is why set tests the index again.
    if (a.has("--mode")) mode = static_cast<unsigned>(number(a.option("--mode"), 1, static_cast<long long>(usb.size()), "--mode") - 1);
    // An option that was not given leaves its list alone. A bad rate ends the command before the
    // request, even when the other rate was good.
    auto set = [&](const char* option, nlohmann::ordered_json& list) {
        if (!a.has(option)) return;
        int code = codeOf(kReportRates, a.option(option), "hz");
        if (code < 0) usage(std::string(option) + " must be one of " + joined(kReportRates));
        if (mode >= list.size()) usage("mode " + std::to_string(mode + 1) + " has no report rate");
        list[mode] = code;
    };
    set("--usb", usb);
    set("--wireless", wl);
    expectTrue(ctx, "SetReportRate", {{"Device", d.key}, {"ReportRate", {{"USBReports", usb}, {"WLReports", wl}}}}, d.name);
    return kDone;
}

int cmdMode(const Args& a, Context& ctx) {
    if (a.words.size() != 2) usage("mode takes a DEVICE and a mode number");
    NamedDevice d = findDevice(ctx, a.words[0], true);
    requireType(ctx, d, "Mouse");
    nlohmann::ordered_json info = infoOf(ctx, d);
    // The limit is four modes, or fewer when the mouse lists fewer: three levels allow 1 to 3.
    // Without a usable list it is 4.
    const long long modes = info["DPILevels"].is_array() && !info["DPILevels"].empty()
                                ? std::min<long long>(4, static_cast<long long>(info["DPILevels"].size()))
                                : 4;
    long long n = number(a.words[1], 1, modes, "the mode");
    // The payload counts modes from 0, so mode 2 is sent as 1.
    expectTrue(ctx, "SetMode", {{"Device", d.key}, {"Mode", n - 1}}, d.name);
    return kDone;
}

// Starts from the device's present LEDEffect and overwrites the fields that were named, so the
// rest is sent back as read. The effect is settled first because its config and fullColour decide
// which options are allowed.
int cmdLighting(const Args& a, Context& ctx) {
    if (a.words.size() != 2) usage("lighting takes a DEVICE and an EFFECT");
    NamedDevice d = findDevice(ctx, a.words[0], true);
    if (d.bootLoader || (d.type != "Mouse" && d.type != "Keyboard")) usage(ctx.tr("ctl_not_mouse", {d.name}));
    nlohmann::ordered_json info = infoOf(ctx, d);
    Description desc = descriptionOf(ctx, d);
    const Effect* e = findEffect(desc, a.words[1], false);
    if (!e) {
        // This second search, among the music effects, serves just to give a more useful error
        // than an unknown effect.
        if (findEffect(desc, a.words[1], true)) usage("\"" + a.words[1] + "\" is a music effect: use telvikctl music");
        usage(ctx.tr("ctl_no_effect", {d.name, a.words[1], effectNames(desc, false)}));
    }
    nlohmann::ordered_json le = info["LEDEffect"].is_object() ? info["LEDEffect"] : nlohmann::ordered_json::object();
    le["BLMode"] = e->value;
    // 7 is the position of rainbow in kColours. It replaces the colour left from the previous
    // effect, and --colour is refused further down for such an effect.
    if (e->fullColour) le["Color"] = 7;
    // False when the option was not given, true when it was and the effect has that control; a
    // control the effect lacks ends the command. config is a set of bits: 0x0A would allow speed
    // and colour, so --brightness would be refused.
    auto control = [&](const char* option, int bit, const char* what) {
        if (!a.has(option)) return false;
        if (!(e->config & bit)) usage("the effect \"" + e->name + "\" has no " + what);
        return true;
    };
    if (control("--brightness", 0x01, "brightness")) le["Brightness"] = number(a.option("--brightness"), 0, 4, "--brightness");
    // The payload counts speed the other way round: 4 is sent as 0 and 1 as 3.
    if (control("--speed", 0x02, "speed")) le["Speed"] = 4 - number(a.option("--speed"), 0, 4, "--speed");
    if (control("--direction", 0x04, "direction")) le["BLDirection"] = number(a.option("--direction"), 0, 1, "--direction");
    if (control("--colour", 0x08, "colour")) {
        if (e->fullColour) usage("the effect \"" + e->name + "\" has its own colours");
        // A name gives its position, so cyan is 5. codeOf knows labels alone, so a single digit
        // from 0 to 7 is turned into the code afterwards.
        int c = codeOf(kColours, a.option("--colour"));
        if (c < 0) {
            const std::string& w = a.option("--colour");
            if (w.size() == 1 && w[0] >= '0' && w[0] <= '7') c = w[0] - '0';
            else usage("--colour must be one of " + joined(kColours) + " or 0-7");
        }
        le["Color"] = c;
    }
    expectTrue(ctx, "SetLEDEffect", {{"Device", d.key}, {"LEDEffect", le}}, d.name);
    return kDone;
}

// Edits a copy of the current AdvanceSetting one KEY=VALUE at a time and sends it once at the end,
// so a mistake in the last setting leaves the mouse as it was. A key given twice keeps its last
// value.
int cmdAdvanced(const Args& a, Context& ctx) {
    if (a.words.size() < 2) usage("advanced takes a DEVICE and KEY=VALUE settings");
    NamedDevice d = findDevice(ctx, a.words[0], true);
    requireType(ctx, d, "Mouse");
    nlohmann::ordered_json info = infoOf(ctx, d);
    Description desc = descriptionOf(ctx, d);
    nlohmann::ordered_json adv = info["AdvanceSetting"];
    if (!adv.is_object()) failed(ctx.tr("ctl_refused", {d.name}));
    // name is both what is typed and the key in the payload. hiddenBy is separate because the
    // description can spell its switch differently: UltraLowDelay is looked up there as
    // UltralowDelay.
    struct Key {
        const char* name;
        const std::vector<std::string>* labels;  // null: on/off
        const char* hiddenBy;                    // the description's switch that hides it
    };
    static const std::vector<Key> keys = {
        {"WLPrimarySleep", &kPrimarySleep, nullptr}, {"WLDeepSleep", &kDeepSleep, nullptr},
        {"BLEPrimarySleep", &kPrimarySleep, nullptr}, {"BLEDeepSleep", &kDeepSleep, nullptr},
        {"SilentAltitude", &kAltitudes, "SilentAltitude"}, {"UltraLowDelay", nullptr, "UltralowDelay"},
        {"UltraLowPower", nullptr, nullptr}, {"RippleControl", nullptr, nullptr}, {"MoveWakeUp", nullptr, nullptr}};
    for (std::size_t i = 1; i < a.words.size(); ++i) {
        const std::string& w = a.words[i];
        auto eq = w.find('=');
        if (eq == std::string::npos) usage("\"" + w + "\" is not KEY=VALUE");
        // Letter case is ignored for the key; the payload takes the spelling in the table. A
        // further '=' stays in the value, where no label or switch word matches it.
        const std::string k = lower(w.substr(0, eq)), v = w.substr(eq + 1);
        auto it = std::find_if(keys.begin(), keys.end(), [&](const Key& x) { return lower(x.name) == k; });
        if (it == keys.end()) {
            std::string names;
            for (const auto& x : keys) names += (names.empty() ? "" : " ") + std::string(x.name);
            usage("no setting \"" + w.substr(0, eq) + "\"; the settings are " + names);
        }
        // A setting is refused when the description says false outright; a missing switch, or a
        // description without the object, leaves it allowed.
        if (it->hiddenBy && desc.advance.is_object() && desc.advance.value(it->hiddenBy, true) == false)
            usage(d.name + " has no " + it->name + " setting");
        if (it->labels) {
            // No unit is passed, so "60s" gives code 2 while "60" is refused.
            int code = codeOf(*it->labels, v);
            if (code < 0) usage(std::string(it->name) + " must be one of " + joined(*it->labels));
            adv[it->name] = code;
        } else {
            const std::string b = lower(v);
            // These settings are stored as JSON booleans, not as the codes 0 and 1.
            if (b == "on" || b == "true" || b == "1") adv[it->name] = true;
            else if (b == "off" || b == "false" || b == "0") adv[it->name] = false;
            else usage(std::string(it->name) + " must be on or off");
        }
    }
    expectTrue(ctx, "SetAdvanceSetting", {{"Device", d.key}, {"AdvanceSetting", adv}}, d.name);
    return kDone;
}

// For a mouse the steps have a fixed order: the saved key map, the reset, then the lighting of
// some models. A refused step ends the command, so a key map that could not be saved means no
// reset. A keyboard gets the reset alone.
int cmdReset(const Args& a, Context& ctx) {
    if (a.words.size() != 1) usage("reset takes one DEVICE");
    NamedDevice d = findDevice(ctx, a.words[0], true);
    if (d.bootLoader || (d.type != "Mouse" && d.type != "Keyboard")) usage(ctx.tr("ctl_not_mouse", {d.name}));
    const std::string modelID = pageModelID(ctx, d);
    if (d.type == "Mouse") {
        // "Device Reset" on the mouse page: the saved key map goes back to the defaults first.
        nlohmann::ordered_json defaults = defaultProfile(modelID);
        // Without a default profile the key set becomes four empty lists.
        nlohmann::ordered_json keySet = defaults.is_object() ? defaults["KeySet"] : nlohmann::ordered_json::array({nlohmann::ordered_json::array(), nlohmann::ordered_json::array(), nlohmann::ordered_json::array(), nlohmann::ordered_json::array()});
        expectTrue(ctx, "SetProfile", {{"ModelID", modelID}, {"Profile", {{"KeySet", keySet}}}}, d.name);
    }
    expectTrue(ctx, "Reset", {{"Device", d.key}}, d.name);
    // Some models come back from a reset with their lighting on the first effect, which the
    // page then chooses as if it had been clicked; the terminal does the same.
    const bool resetsLighting = modelID == "0x00710106" || [&] {
        nlohmann::ordered_json models = modelList();
        if (!models.is_array()) return false;
        // The first ID with this prefix settles the answer, so of these variants just the one
        // listed first counts.
        for (const auto& m : models) {
            std::string id = m.value("ModelID", "");
            if (id.rfind("0x00710012-", 0) == 0) return id == modelID;
        }
        return false;
    }();
    if (d.type == "Mouse" && resetsLighting) {
        // The lighting has to be read after the restart, as the state in d would bring the old
        // settings back. No return within the bound is not treated as an error: the reset was
        // accepted, so the command still ends with kDone.
        auto back = waitForReturn(ctx, d);
        // A missing BLMode counts as 0 and is therefore set too; when it is 1 already, no request
        // is sent.
        if (back && back->data["Info"]["LEDEffect"].is_object() && back->data["Info"]["LEDEffect"].value("BLMode", 0) != 1) {
            nlohmann::ordered_json le = back->data["Info"]["LEDEffect"];
            le["BLMode"] = 1;
            expectTrue(ctx, "SetLEDEffect", {{"Device", d.key}, {"LEDEffect", le}}, d.name);
        }
    }
    return kDone;
}

// Switching off is handled first and does not need a running instance, while starting an effect
// does. Both send the present LEDEffect with a few fields replaced, so the other lighting values
// go back as read.
int cmdMusic(const Args& a, Context& ctx) {
    if (a.words.size() != 2) usage("music takes a DEVICE and an EFFECT or off");
    NamedDevice d = findDevice(ctx, a.words[0], true);
    requireType(ctx, d, "Keyboard");
    nlohmann::ordered_json info = infoOf(ctx, d);
    Description desc = descriptionOf(ctx, d);
    nlohmann::ordered_json le = info["LEDEffect"].is_object() ? info["LEDEffect"] : nlohmann::ordered_json::object();
    if (lower(a.words[1]) == "off") {
        // The first effect that lights the keyboard (its Off has no controls at all).
        auto it = std::find_if(desc.effects.begin(), desc.effects.end(), [](const Effect& e) { return e.value <= 100 && e.config != 0; });
        if (it == desc.effects.end()) failed(ctx.tr("ctl_refused", {d.name}));
        // There is no request that just stops the music here: choosing an ordinary effect takes
        // its place. The effect in use before the music is not remembered.
        le["BLMode"] = it->value;
        if (it->fullColour) le["Color"] = 7;
        expectTrue(ctx, "SetLEDEffect", {{"Device", d.key}, {"LEDEffect", le}}, d.name);
        return kDone;
    }
    const Effect* e = findEffect(desc, a.words[1], true);
    if (!e) usage(ctx.tr("ctl_no_effect", {d.name, a.words[1], effectNames(desc, true)}));
    // The music runs in the program that captures the sound: one that ends with this command
    // would stop it at once.
    if (ctx.link.standalone()) failed(ctx.tr("ctl_music_needs_instance"));
    // The page's sliders: gain 0.5 to 2 in tenths (sent as ten times the slider), smoothing 4 to 12.
    int gain = 10, smooth = 8;
    if (a.has("--gain")) {
        const std::string g = a.option("--gain");
        char* end = nullptr;
        double v = std::strtod(g.c_str(), &end);
        if (g.empty() || *end != '\0' || v < 0.5 || v > 2.0) usage("--gain must be a number from 0.5 to 2");
        // Adding 0.5 before the cut rounds to the nearest tenth: 1.25 gives 13.0 and so 13, sent
        // as 130. The default gain of 1 is held as 10 and sent as 100.
        gain = static_cast<int>(v * 10 + 0.5);
    }
    if (a.has("--smooth")) smooth = static_cast<int>(number(a.option("--smooth"), 4, 12, "--smooth"));
    // Gain and Smooth are set even when their options are absent, so an omitted one goes back to
    // its default. This differs from cmdLighting, where an omitted value stays as it was.
    le["BLMode"] = e->value;
    le["Gain"] = 10 * gain;
    le["Smooth"] = smooth;
    expectTrue(ctx, "SetLEDEffect", {{"Device", d.key}, {"LEDEffect", le}}, d.name);
    return kDone;
}

}  // namespace telvik::ctl
