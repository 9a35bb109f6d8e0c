// Key maps, saved profiles and the macro library: the files the pages import and export.
#include <algorithm>
#include <cctype>

#include "ctl/commands/commands.hpp"

namespace telvik::ctl {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// MODEL: a ModelID or model name of the model list, or a device's name.
std::string findModel(Context& ctx, const std::string& word) {
    nlohmann::ordered_json models = modelList();
    if (models.is_array())
        for (const auto& m : models)
            if (lower(m.value("ModelID", "")) == lower(word) || lower(m.value("Name", "")) == lower(word))
                return m.value("ModelID", "");
    auto devices = listDevices(ctx);
    Resolution res = resolveDevice(devices, word);
    if (res.device && !res.device->modelID.empty()) return pageModelID(ctx, *res.device);
    failed(ctx.tr("ctl_no_model", {word}));
}

nlohmann::ordered_json readMacro(Context& ctx, const std::string& category, const std::string& name) {
    Reply r = ask(ctx, "ReadMacro", nlohmann::ordered_json{{"Category", category}, {"Name", name}});
    if (r.error || !r.payload.is_object()) failed(ctx.tr("ctl_no_macro", {category, name}));
    return r.payload;
}

std::vector<std::string> names(const Reply& r) {
    std::vector<std::string> out;
    if (r.payload.is_array())
        for (const auto& n : r.payload)
            if (n.is_string()) out.push_back(n.get<std::string>());
    return out;
}

}  // namespace

int cmdKeymap(const Args& a, Context& ctx) {
    if (a.words.size() != 3 || a.words[1] != "apply") usage("keymap takes DEVICE apply FILE.kpf");
    NamedDevice d = findDevice(ctx, a.words[0], true);
    if (d.bootLoader || (d.type != "Mouse" && d.type != "Keyboard")) usage(ctx.tr("ctl_not_mouse", {d.name}));
    const std::string modelID = pageModelID(ctx, d);
    const std::string path = absolutePath(ctx, a.words[2]);
    // The page's import, then its "Profile Apply": saved for the model, then written.
    Reply p = ask(ctx, "ImportProfile", nlohmann::ordered_json{{"ModelID", modelID}, {"Path", path}});
    if (p.error || !p.payload.is_object() || !p.payload["KeySet"].is_array()) failed(ctx.tr("ctl_bad_profile", {a.words[2]}));
    nlohmann::ordered_json profile = {{"KeySet", p.payload["KeySet"]}};
    expectTrue(ctx, "SetProfile", {{"ModelID", modelID}, {"Profile", profile}}, d.name);
    expectTrue(ctx, "SetKeyDefine", {{"Device", d.key}, {"Profile", profile}}, d.name);
    return kDone;
}

int cmdProfile(const Args& a, Context& ctx) {
    if (a.words.size() != 3 || (a.words[0] != "export" && a.words[0] != "import"))
        usage("profile takes export or import, a MODEL and a FILE");
    const std::string modelID = findModel(ctx, a.words[1]);
    const std::string path = absolutePath(ctx, a.words[2]);
    if (a.words[0] == "export") {
        // What the page's export writes: the saved key map, or the defaults without one.
        Reply saved = ask(ctx, "GetProfile", nlohmann::ordered_json{{"ModelID", modelID}});
        nlohmann::ordered_json keySet = saved.payload.is_object() && saved.payload["KeySet"].is_array() ? saved.payload["KeySet"] : nlohmann::ordered_json();
        if (keySet.is_null()) {
            nlohmann::ordered_json defaults = defaultProfile(modelID);
            if (!defaults.is_object()) failed(ctx.tr("ctl_no_profile", {a.words[1]}));
            keySet = defaults["KeySet"];
        }
        expectTrue(ctx, "ExportProfile", {{"ModelID", modelID}, {"Profile", {{"KeySet", keySet}}}, {"Path", path}}, a.words[1]);
        ctx.err << ctx.tr("ctl_saved", {path}) << "\n";
        return kDone;
    }
    Reply p = ask(ctx, "ImportProfile", nlohmann::ordered_json{{"ModelID", modelID}, {"Path", path}});
    if (p.error || !p.payload.is_object() || !p.payload["KeySet"].is_array()) failed(ctx.tr("ctl_bad_profile", {a.words[2]}));
    expectTrue(ctx, "SetProfile", {{"ModelID", modelID}, {"Profile", {{"KeySet", p.payload["KeySet"]}}}}, a.words[1]);
    return kDone;
}

int cmdMacro(const Args& a, Context& ctx) {
    const std::string verb = a.words.empty() ? std::string() : a.words[0];
    const std::size_t n = a.words.size();
    if (verb == "list" && n <= 2) {
        Reply r = n == 1 ? ask(ctx, "GetMacroCategorys") : ask(ctx, "GetMacros", nlohmann::ordered_json{{"Category", a.words[1]}});
        auto list = names(r);
        if (a.json) ctx.out << nlohmann::ordered_json(list).dump() << "\n";
        else for (const auto& s : list) ctx.out << s << "\n";
        return kDone;
    }
    if (verb == "show" && n == 3) {
        nlohmann::ordered_json m = readMacro(ctx, a.words[1], a.words[2]);
        if (a.json) {
            ctx.out << m.dump(2) << "\n";
            return kDone;
        }
        ctx.out << m.value("Name", a.words[2]) << "\n";
        if (m["Content"].is_array())
            for (const auto& step : m["Content"])
                ctx.out << "  " << step.value("Type", "") << " " << step.value("Name", "") << " " << step.value("Code", "") << "\n";
        return kDone;
    }
    if (a.json) usage("--json applies to macro list and macro show");
    if (verb == "import" && n == 3) {
        const std::string category = a.words[1];
        const std::string path = absolutePath(ctx, a.words[2]);
        Reply file = ask(ctx, "ImportMacro", nlohmann::ordered_json{{"Path", path}});
        if (file.error || !file.payload.is_object() || !file.payload["Content"].is_array() || !file.payload["Name"].is_string())
            failed(ctx.tr("ctl_bad_macro_file", {a.words[2]}));
        const std::string name = a.has("--name") ? a.option("--name") : file.payload["Name"].get<std::string>();
        auto categories = names(ask(ctx, "GetMacroCategorys"));
        if (std::find(categories.begin(), categories.end(), category) == categories.end())
            expectTrue(ctx, "AddMacroCategory", {{"Category", category}}, category);
        auto macros = names(ask(ctx, "GetMacros", nlohmann::ordered_json{{"Category", category}}));
        if (std::find(macros.begin(), macros.end(), name) == macros.end()) {
            expectTrue(ctx, "AddMacro", {{"Category", category}, {"Name", name}}, category);
        } else if (!a.has("--replace")) {
            failed(ctx.tr("ctl_macro_exists", {category, name}));
        }
        nlohmann::ordered_json macrofile = {{"Version", 1}, {"Name", name}, {"Content", file.payload["Content"]}};
        expectTrue(ctx, "SaveMacro", {{"Category", category}, {"Name", name}, {"Macrofile", macrofile}}, category);
        return kDone;
    }
    if (verb == "export" && n == 4) {
        nlohmann::ordered_json m = readMacro(ctx, a.words[1], a.words[2]);
        const std::string path = absolutePath(ctx, a.words[3]);
        nlohmann::ordered_json macrofile = {{"Version", 1}, {"Name", a.words[2]}, {"Content", m["Content"]}};
        expectTrue(ctx, "ExportMacro", {{"Name", a.words[2]}, {"Macrofile", macrofile}, {"Path", path}}, a.words[2]);
        ctx.err << ctx.tr("ctl_saved", {path}) << "\n";
        return kDone;
    }
    if (verb == "delete" && (n == 2 || n == 3)) {
        if (n == 2) expectTrue(ctx, "DelMacroCategory", {{"Category", a.words[1]}}, a.words[1]);
        else expectTrue(ctx, "DelMacro", {{"Category", a.words[1]}, {"Name", a.words[2]}}, a.words[2]);
        return kDone;
    }
    usage("macro takes list [CATEGORY], show CATEGORY NAME, import CATEGORY FILE, export CATEGORY NAME FILE or "
          "delete CATEGORY [NAME]");
}

}  // namespace telvik::ctl
