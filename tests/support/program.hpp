// The real program started as a user's machine would, for the whole-program tests and the
// benchmarks: APPDATA points at a folder of the caller's, the browser shell's address file
// gives the port and the access token, and the demo control channel stands in for the
// user's hands on the devices. The program's path defaults to TELVIK_EXE from the build of
// the caller; the rest is compiled once, in the tests' support library. On Windows the
// same runner starts the Windows program (no descriptor limit; SIGTERM is "telvik -k").
#pragma once

#include <sys/types.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access.hpp"
#include "tests/support/ws_client.hpp"

namespace telvik::testing {

#ifdef _WIN32
using rlim_t = unsigned long long;  // Windows has no descriptor limit to set
#else
using ::rlim_t;
#endif

// Starts `exe` with `args` and APPDATA at `appdata`; with fdLimit, it may open no more than
// that many descriptors. The process id, or -1.
pid_t spawnProgram(const std::filesystem::path& appdata, std::vector<std::string> args, rlim_t fdLimit = 0,
                   const std::string& exe = TELVIK_EXE);

// The exit status (128 + signal for a signal), or -1 when the process has not ended in time
// (it is killed then).
int waitExit(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Where a running browser shell listens and the token it wants.
struct ShellAddress {
    unsigned short port = 0;
    std::string token;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string cookie() const { return shell::access::cookieName(port) + "=" + token; }
    // What a page of the program sends with its requests.
    Headers page() const { return {{"Cookie", cookie()}, {"Origin", origin()}}; }
};

// Reads the address file the shell writes into `dataFolder` once it listens. Absent when it
// does not appear within the bound or `alive` says the program ended.
std::optional<ShellAddress> waitForAddress(const std::filesystem::path& dataFolder, const std::function<bool()>& alive = {},
                                           std::chrono::milliseconds bound = std::chrono::seconds(10),
                                           std::chrono::milliseconds poll = std::chrono::milliseconds(20));

// One line of JSON to the demo control channel and its reply (null when it does not answer).
nlohmann::json control(const std::filesystem::path& socketPath, const nlohmann::json& request);

// What /proc tells of a running process (Linux; program_figures_linux.cpp).
struct ProcessFigures {
    std::chrono::microseconds cpu{0};  // user + system time so far
    long threads = 0;
    long rssKiB = 0;      // resident memory
    long anonKiB = 0;     // of which the heap, stacks and other private memory (no mapped files)
    long privateKiB = 0;  // pages written by this process alone (Private_Dirty): what it keeps
};

ProcessFigures processFigures(pid_t pid);

// The program a benchmark runs: TELVIK_BENCH_EXE names another build (to compare two
// builds), else the one built with the benchmark.
inline std::string benchExe() {
    const char* other = std::getenv("TELVIK_BENCH_EXE");
    return other && *other ? other : TELVIK_EXE;
}

// One run of the program in demo mode with the browser shell, talked to over a WebSocket of
// its main window. Ended with SIGKILL when still running at destruction.
class ProgramRun {
public:
    explicit ProgramRun(std::filesystem::path appdata) : appdata_(std::move(appdata)) {}
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts the program with `args` without waiting for anything; false when it could not.
    bool spawn(std::vector<std::string> args = {"-demo", "-s", "-shell", "browser"}, rlim_t fdLimit = 0,
               const std::string& exe = TELVIK_EXE);
    // spawn() and wait until its shell listens; false when it never did (or ended first).
    bool launch(std::vector<std::string> args = {"-demo", "-s", "-shell", "browser"}, rlim_t fdLimit = 0,
                const std::string& exe = TELVIK_EXE);
    // launch() and a WebSocket of the main window.
    bool start(std::vector<std::string> args = {"-demo", "-s", "-shell", "browser"}, const std::string& exe = TELVIK_EXE);

    // The reply to one request, or null when none came. Events in between are skipped.
    nlohmann::json ask(const std::string& name, const nlohmann::json& payload = nullptr,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The same with the payload as JSON text, giving the reply's text.
    std::optional<std::string> askText(const std::string& name, const std::string& payload,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends without waiting for the reply.
    bool post(const std::string& name, const nlohmann::json& payload = nullptr);
    // The request frame for the next id.
    std::string request(const std::string& name, const std::string& payload);

    int getPage(const std::string& target);

    bool alive() const;

    // Sends `sig` and waits for the end; the exit status as waitExit gives it (-1: none).
    // Windows: SIGTERM is a start with -k (the first instance quits), any other ends the
    // process at once.
    int kill(int sig);

    pid_t pid() const { return pid_; }
    WsClient* ws() { return ws_.get(); }
    unsigned short port() const { return address_ ? address_->port : 0; }
    const std::string& token() const { return address_->token; }
    Headers page() const { return address_ ? address_->page() : Headers{}; }
    std::string origin() const { return address_ ? address_->origin() : std::string(); }
    std::filesystem::path data() const { return appdata_ / "TELVIK"; }

private:
    std::filesystem::path appdata_;
    std::string exe_;  // the program started (a start with -k on Windows runs it too)
    pid_t pid_ = -1;
    std::optional<ShellAddress> address_;
    std::unique_ptr<WsClient> ws_;
    long long id_ = 0;
};

}  // namespace telvik::testing
