/*
 * Gives the subcommands their common steps: sending a request, turning a word into a device,
 * reading its state and description, and checking numbers. A step that cannot succeed throws a
 * CommandError through usage or failed, so a command goes on without testing results, and
 * runCommand turns the error into text and an exit status. Requests pass through ask, which is
 * where a broken link is noticed.
 */
#include "ctl/commands/commands.hpp"

#include <cerrno>
#include <cstdlib>

namespace telvik::ctl {

// A label's position is the code put in the payload, here and in the lists below: "500Hz" is code
// 2. Inserting or reordering entries would change what is sent.
const std::vector<std::string> kReportRates = {"125Hz", "250Hz", "500Hz", "1000Hz"};
const std::vector<std::string> kPrimarySleep = {"10s", "30s", "60s", "120s", "180s", "300s", "600s"};
const std::vector<std::string> kDeepSleep = {"5min", "10min", "15min", "20min", "30min", "40min", "60min"};
const std::vector<std::string> kAltitudes = {"1mm", "2mm", "3mm", "4mm"};
const std::vector<std::string> kColours = {"red", "green", "blue", "pink", "yellow", "cyan", "white", "rainbow"};

void usage(const std::string& why) { throw CommandError{kUsage, why}; }
void failed(const std::string& why) { throw CommandError{kFailed, why}; }

Reply ask(Context& ctx, const std::string& name, const std::optional<nlohmann::ordered_json>& payload) {
    auto r = ctx.link.ask(name, payload);
    if (!r) failed(ctx.tr("ctl_lost"));
    return *r;
}

void expectTrue(Context& ctx, const std::string& name, const nlohmann::ordered_json& payload, const std::string& who) {
    Reply r = ask(ctx, name, payload);
    if (!r.error && r.payload == true) return;
    // A text in the reply is the reason itself and is preferred; an empty one, or false, falls
    // through to the general refusal with the device's name.
    if (r.payload.is_string() && !r.payload.get<std::string>().empty()) failed(ctx.tr.failure(r.payload.get<std::string>()));
    failed(ctx.tr("ctl_refused", {who}));
}

std::vector<NamedDevice> listDevices(Context& ctx) {
    Reply r = ask(ctx, "GetDeviceList");
    return nameDevices(r.payload);
}

void refuseDuringUpgrade(Context& ctx) {
    Reply r = ask(ctx, "GetUpgrade");
    if (r.payload.is_string() && !r.payload.get<std::string>().empty()) failed(ctx.tr("ctl_upgrade_under_way"));
}

NamedDevice findDevice(Context& ctx, const std::string& word, bool write) {
    if (write) refuseDuringUpgrade(ctx);
    auto devices = listDevices(ctx);
    Resolution res = resolveDevice(devices, word);
    if (res.device) return *res.device;
    // An upgrade does not stop a read as long as the device is found. When it is not, the upgrade
    // is asked about first, since it can be why the device is missing from the list.
    if (!write) refuseDuringUpgrade(ctx);
    // A device the system does not let us open is not listed: say what to do about it.
    std::string message = ctx.tr(res.errorKey, res.errorArgs);
    Reply unusable = ask(ctx, "GetUnusableDevices");
    if (unusable.payload.is_object() && unusable.payload["Devices"].is_array())
        for (const auto& u : unusable.payload["Devices"])
            if (u.value("Reason", "") == "permission") {
                message += "\n" + ctx.tr("unusable_permission") + "\n  " + unusable.payload.value("AccessCommand", "");
                break;
            }
    failed(message);
}

nlohmann::ordered_json infoOf(Context& ctx, const NamedDevice& d) {
    // contains comes before the [] because indexing a const object with an absent key is
    // undefined. The caller gets a copy, which it may change.
    if (d.data.is_object() && d.data.contains("Info") && d.data["Info"].is_object()) return d.data["Info"];
    failed(ctx.tr("ctl_no_answer", {d.name}));
}

std::string pageModelID(Context& ctx, const NamedDevice& d) {
    Reply cfg = ask(ctx, "LoadAppConfig");
    return resolveModelID(d.modelID, cfg.payload);
}

Description descriptionOf(Context& ctx, const NamedDevice& d) {
    const std::string modelID = pageModelID(ctx, d);
    // The base of several variants: its page asks which one it is before it offers anything.
    std::string variants;
    // A variant's ModelID is the base's followed by a dash and more, so the base 0x00710012 has
    // variants starting with 0x00710012-. The dash keeps a longer, unrelated ID from matching.
    nlohmann::ordered_json models = modelList();
    if (models.is_array())
        for (const auto& m : models)
            if (m.value("ModelID", "").rfind(modelID + "-", 0) == 0) variants += (variants.empty() ? "" : ", ") + m.value("Name", "");
    if (!variants.empty()) failed(ctx.tr("ctl_choose_variant", {d.name, variants}));
    if (auto desc = describeModel(modelID)) return *desc;
    return {};
}

// A device in its boot loader is refused even when its type fits. A type other than "Mouse" gets
// the keyboard text.
void requireType(Context& ctx, const NamedDevice& d, const std::string& type) {
    if (d.type == type && !d.bootLoader) return;
    usage(ctx.tr(type == "Mouse" ? "ctl_not_mouse" : "ctl_not_keyboard", {d.name}));
}

long long number(const std::string& text, long long lo, long long hi, const std::string& what) {
    // strtoll reports overflow through errno but does not clear it, so an old value would fail a
    // good number. end catches trailing text such as "12x"; the empty string is tested apart
    // because there end already stands on the terminator.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || v < lo || v > hi)
        usage(what + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not \"" +
              text + "\"");
    return v;
}

// Works on the text alone, so the file need not exist yet: "../a.kpf" from /tmp/x gives
// /tmp/a.kpf.
std::string absolutePath(Context& ctx, const std::string& file) {
    std::filesystem::path p(file);
    if (p.is_relative()) p = ctx.cwd / p;
    return p.lexically_normal().string();
}

}  // namespace telvik::ctl
