// What the telvikctl tests share: the program run as a user runs it (its own data and
// runtime folders, its output caught), and the back end telvikctl runs itself, over
// emulated devices the test owns and reads through the demo control channel.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ctl/cli.hpp"
#include "ctl/commands/commands.hpp"
#include "ctl/standalone_link.hpp"
#include "ctl/texts.hpp"
#include "demo/control_channel.hpp"
#include "demo/demo_devices.hpp"
#include "tests/app/test_folder.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/program.hpp"

namespace telvik::testing {

using Json = nlohmann::json;

struct CtlRun {
    int status = -1;
    std::string out, err;
};

// A user of telvikctl: APPDATA and XDG_RUNTIME_DIR of its own (so its instance is its own).
class CtlUser {
public:
    CtlUser() {
        std::filesystem::create_directories(runtime());
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    }
    std::filesystem::path appdata() const { return folder_.path() / "appdata"; }
    std::filesystem::path data() const { return appdata() / "TELVIK"; }
    std::filesystem::path runtime() const { return folder_.path() / "run"; }
    const std::filesystem::path& root() const { return folder_.path(); }

    // The environment of the user's programs, with `extra` set over it.
    std::vector<std::string> environment(const std::map<std::string, std::string>& extra = {}) const {
        std::map<std::string, std::string> env;
        for (const std::string& s : ownEnvironment()) {
            auto eq = s.find('=');
            if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
        }
        env.erase("LC_ALL");
        env.erase("LC_MESSAGES");
        env["LANG"] = "C.UTF-8";
        env["APPDATA"] = appdata().string();
        env["XDG_RUNTIME_DIR"] = runtime().string();
        for (const auto& [k, v] : extra) env[k] = v;
        std::vector<std::string> out;
        for (const auto& [k, v] : env) out.push_back(k + "=" + v);
        return out;
    }

    // Starts `exe` with `args` in the user's environment, in the user's folder (a relative
    // file name on the command line is read from there); the process id.
    pid_t spawn(const std::string& exe, std::vector<std::string> args, const std::map<std::string, std::string>& extra = {},
                const std::string& outFile = {}, const std::string& errFile = {}) const {
        return static_cast<pid_t>(startChild(exe, args, {environment(extra), root(), outFile, errFile}));
    }

    // Runs telvikctl to its end (killed after a minute: a hang is a failure, not a wait).
    CtlRun ctl(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {}) const {
        const std::string out = (root() / "out.txt").string(), err = (root() / "err.txt").string();
        pid_t pid = spawn(TELVIKCTL_EXE, args, extra, out, err);
        CtlRun r;
        r.status = waitFor(pid, std::chrono::seconds(60));
        r.out = textOf(slurp(out));
        r.err = textOf(slurp(err));
        return r;
    }

    // The exit status, or -1 when it has not ended within the bound (it is killed then).
    static int waitFor(pid_t pid, std::chrono::seconds bound) { return pid > 0 ? waitExit(pid, bound) : -1; }
    // Ends a TELVIK of this user as the user would: SIGTERM on Linux, a start with -k on
    // Windows. Its exit status, as waitFor gives it.
    int endTelvik(pid_t pid) const {
#ifdef _WIN32
        waitFor(spawn(TELVIK_EXE, {"-k"}), std::chrono::seconds(30));
#else
        ::kill(pid, SIGTERM);
#endif
        return waitFor(pid, std::chrono::seconds(30));
    }
    // What a program printed, with the line ends of a Windows console program ("\r\n") as
    // "\n".
    static std::string textOf(std::string printed) {
#ifdef _WIN32
        std::string out;
        for (std::size_t i = 0; i < printed.size(); ++i)
            if (!(printed[i] == '\r' && i + 1 < printed.size() && printed[i + 1] == '\n')) out.push_back(printed[i]);
        return out;
#else
        return printed;
#endif
    }
    static std::string slurp(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    TempFolder folder_;
};

// What of an emulated device's state a setting changes (not its counters of reports and
// reads, which a read-back changes too).
inline Json settingsOf(const Json& state) {
    Json out = Json::object();
    for (const char* k : {"Mode", "Modes", "SensorID", "DPICodes", "LED", "Advanced", "KeyMap", "Config", "LayerValid",
                          "ConfigValid", "CustomLE"})
        if (state.contains(k)) out[k] = state[k];
    return out;
}

// The back end telvikctl runs itself, over emulated devices of the test's own.
class Rig {
public:
    Rig() : tr_("en") {
        std::string error;
        link_ = ctl::startStandalone({folder_.path(), true, &devices_.backend()}, error);
        EXPECT_TRUE(link_) << error;
    }
    ctl::Link& link() { return *link_; }
    const std::filesystem::path& data() const { return folder_.path(); }

    // telvikctl's words run here; the exit status, with what it printed.
    CtlRun ctl(const std::vector<std::string>& words) {
        std::string error;
        ctl::Args args = ctl::parseArgs(words, error);
        CtlRun r;
        if (!error.empty()) {
            r.status = ctl::kUsage;
            r.err = error;
            return r;
        }
        std::ostringstream out, err;
        std::istringstream in;
        ctl::Context ctx{*link_, tr_, out, err, in, false, false, folder_.path()};
        r.status = ctl::runCommand(args, ctx);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    // A page's request, as the page sends it.
    ctl::Reply page(const std::string& name, const nlohmann::ordered_json& payload) {
        auto r = link_->ask(name, payload);
        return r.value_or(ctl::Reply{true, nullptr});
    }
    Json control(const Json& request) { return Json::parse(control_.handle(request.dump())); }
    Json settings(const std::string& device) { return settingsOf(control({{"cmd", "state"}, {"device", device}})["state"]); }
    std::string flash(const std::string& device) { return control({{"cmd", "flash"}, {"device", device}})["hex"]; }
    // The device key the pages use for a control channel name.
    std::string key(const std::string& device) {
        for (const auto& d : control({{"cmd", "list"}})["devices"])
            if (d["device"] == device) return d["paths"][0];
        return {};
    }

private:
    TempFolder folder_;
    demo::DemoDevices devices_;
    demo::DemoControl control_{devices_};
    ctl::Texts tr_;
    std::unique_ptr<ctl::Link> link_;
};

}  // namespace telvik::testing
