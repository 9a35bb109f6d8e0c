// upgrade: the page's "Update", with its progress on the terminal.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include "ctl/commands/commands.hpp"
#include "ctl/progress.hpp"

namespace telvik::ctl {

int cmdUpgrade(const Args& a, Context& ctx) {
    if (a.words.size() != 1) usage("upgrade takes one DEVICE");
    refuseDuringUpgrade(ctx);
    auto devices = listDevices(ctx);
    Resolution res = resolveDevice(devices, a.words[0]);
    if (!res.device) findDevice(ctx, a.words[0]);  // ends the command with what there is
    const NamedDevice d = *res.device;
    // What the page's "Update" flashes: the receiver of a wireless device, else the device.
    std::string key = d.key, modelID;
    std::string who = d.name;
    if (d.wireless) {
        key = d.data.value("Dongle", "");
        auto it = std::find_if(devices.begin(), devices.end(), [&](const NamedDevice& x) { return x.key == key; });
        if (it == devices.end() || it->modelID.empty()) failed(ctx.tr("ctl_no_upgrade", {d.name}));
        modelID = it->modelID;
        who = it->name;
    } else {
        if (d.modelID.empty()) failed(ctx.tr("ctl_no_upgrade", {d.name}));
        modelID = pageModelID(ctx, d);
    }
    if (!a.has("--yes")) {
        if (!ctx.inTerminal) usage(ctx.tr("ctl_upgrade_needs_yes"));
        ctx.err << ctx.tr("ctl_confirm_upgrade", {who, d.modelName.empty() ? modelID : d.modelName}) << " " << std::flush;
        std::string answer;
        std::getline(ctx.in, answer);
        if (answer.empty() || std::tolower(static_cast<unsigned char>(answer[0])) != 'y') {
            ctx.err << ctx.tr("ctl_nothing_changed") << "\n";
            return kFailed;
        }
    }
    Progress progress(ctx.err, ctx.errTerminal, ctx.tr("firmware_upgrade_progress"));
    ctx.link.onEvent([&progress, key](const std::string& name, const nlohmann::ordered_json& p) {
        if (name == "UpgradeProgress" && p.is_object() && p.value("Device", "") == key && p["Progress"].is_number())
            progress.update(p["Progress"].get<long long>());
    });
    // Run here, the upgrade ends with this process: a Ctrl+C or a closed SSH session in the
    // middle of the write would leave the device in its boot loader. (A running TELVIK
    // finishes it whatever happens to this client.)
    // (Windows has no SIGHUP or SIGPIPE; its Ctrl+Break is SIGBREAK.)
    using Handler = void (*)(int);
    std::vector<std::pair<int, Handler>> shielded;
    if (ctx.link.standalone()) {
        for (int sig : {SIGINT,
#ifdef SIGHUP
                        SIGHUP,
#endif
#ifdef SIGPIPE
                        SIGPIPE,  // the progress written to a reader that left
#endif
#ifdef SIGBREAK
                        SIGBREAK,
#endif
             })
            shielded.emplace_back(sig, std::signal(sig, SIG_IGN));
    }
    std::optional<Reply> r = ctx.link.ask("UpgradeFireware", nlohmann::ordered_json{{"Device", key}, {"ModelID", modelID}});
    for (const auto& [sig, old] : shielded) std::signal(sig, old);
    ctx.link.onEvent(nullptr);
    progress.finish();
    if (!r) failed(ctx.tr("ctl_lost"));
    if (!r->error && r->payload == true) {
        // The device runs the new firmware; the next command finds it once it is listed again.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            auto now = listDevices(ctx);
            if (std::any_of(now.begin(), now.end(), [&](const NamedDevice& x) {
                    return x.key == key && !x.bootLoader && x.data.contains("Info") && x.data["Info"].is_object();
                }))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ctx.err << ctx.tr("ctl_upgrade_done", {who}) << "\n";
        return kDone;
    }
    if (r->payload.is_string() && !r->payload.get<std::string>().empty()) failed(ctx.tr.failure(r->payload.get<std::string>()));
    failed(ctx.tr("ctl_refused", {who}));
}

}  // namespace telvik::ctl
