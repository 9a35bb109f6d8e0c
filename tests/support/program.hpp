// The real program started as a user's machine would, for the whole-program tests and the
// benchmarks: APPDATA points at a folder of the caller's, the browser shell's address file
// gives the port and the access token, and the demo control channel stands in for the
// user's hands on the devices. Needs TELVIK_EXE (the program's path) from the build.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.hpp"
#include "shell/access.hpp"
#include "tests/shell/ws_client.hpp"

extern char** environ;

namespace telvik::testing {

// Starts `exe` with `args` and APPDATA at `appdata`; with fdLimit, it may open no more than
// that many descriptors. The process id, or -1.
inline pid_t spawnProgram(const std::filesystem::path& appdata, std::vector<std::string> args, rlim_t fdLimit = 0,
                          const std::string& exe = TELVIK_EXE) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("APPDATA=", 0) != 0) env.emplace_back(*e);
    env.push_back("APPDATA=" + appdata.string());
    args.insert(args.begin(), exe);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (fdLimit == 0) return posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
    pid = ::fork();
    if (pid == 0) {
        rlimit lim{fdLimit, fdLimit};
        if (::setrlimit(RLIMIT_NOFILE, &lim) == 0) ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status (128 + signal for a signal), or -1 when the process has not ended in time
// (it is killed then).
inline int waitExit(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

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
inline std::optional<ShellAddress> waitForAddress(const std::filesystem::path& dataFolder,
                                                  const std::function<bool()>& alive = {},
                                                  std::chrono::milliseconds bound = std::chrono::seconds(10),
                                                  std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const std::filesystem::path file = dataFolder / "browser.url";
    const auto until = std::chrono::steady_clock::now() + bound;
    std::string url;
    while (!platform::readFile(file, url) || url.find('\n') == std::string::npos) {
        if ((alive && !alive()) || std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(poll);
    }
    ShellAddress a;
    a.port = static_cast<unsigned short>(std::stoi(url.substr(url.find(':', 7) + 1)));
    a.token = url.substr(url.find("token=") + 6);
    while (!a.token.empty() && (a.token.back() == '\n' || a.token.back() == '\r')) a.token.pop_back();
    return a;
}

// One line of JSON to the demo control channel and its reply (null when it does not answer).
inline nlohmann::json control(const std::filesystem::path& socketPath, const nlohmann::json& request) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::string line = request.dump() + "\n";
    (void)!::write(fd, line.data(), line.size());
    std::string reply;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') reply.push_back(c);
    ::close(fd);
    return nlohmann::json::parse(reply, nullptr, false);
}

// What /proc tells of a running process.
struct ProcessFigures {
    std::chrono::microseconds cpu{0};  // user + system time so far
    long threads = 0;
    long rssKiB = 0;      // resident memory
    long anonKiB = 0;     // of which the heap, stacks and other private memory (no mapped files)
    long privateKiB = 0;  // pages written by this process alone (Private_Dirty): what it keeps
};

inline ProcessFigures processFigures(pid_t pid) {
    ProcessFigures f;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return f;
    // Fields from the third on: state is 3, utime 14, stime 15, num_threads 20, rss 24 (pages).
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 24 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
        if (i == 20) f.threads = std::stol(field);
        if (i == 24) f.rssKiB = std::stol(field) * (::sysconf(_SC_PAGESIZE) / 1024);
    }
    f.cpu = std::chrono::microseconds((utime + stime) * 1000000 / static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK)));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0) f.anonKiB = std::stol(line.substr(8));
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Private_Dirty:", 0) == 0) f.privateKiB = std::stol(line.substr(14));
    return f;
}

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
    ~ProgramRun() { kill(SIGKILL); }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Starts the program with `args` without waiting for anything; false when it could not.
    bool spawn(std::vector<std::string> args = {"-demo", "-s", "-shell", "browser"}, rlim_t fdLimit = 0,
               const std::string& exe = TELVIK_EXE) {
        std::error_code ec;
        std::filesystem::remove(data() / "browser.url", ec);
        pid_ = spawnProgram(appdata_, std::move(args), fdLimit, exe);
        return pid_ > 0;
    }
    // spawn() and wait until its shell listens; false when it never did (or ended first).
    bool launch(std::vector<std::string> args = {"-demo", "-s", "-shell", "browser"}, rlim_t fdLimit = 0,
                const std::string& exe = TELVIK_EXE) {
        if (!spawn(std::move(args), fdLimit, exe)) return false;
        address_ = waitForAddress(data(), [this] { return alive(); });
        return address_.has_value();
    }
    // launch() and a WebSocket of the main window.
    bool start(std::vector<std::string> args = {"-demo", "-s", "-shell", "browser"},
               const std::string& exe = TELVIK_EXE) {
        if (!launch(std::move(args), 0, exe)) return false;
        ws_ = std::make_unique<WsClient>();
        return ws_->connect(address_->port, "/__shell/ws?window=main", address_->page());
    }

    // The reply to one request, or null when none came. Events in between are skipped.
    nlohmann::json ask(const std::string& name, const nlohmann::json& payload = nullptr,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        auto r = askText(name, payload.is_null() ? std::string() : payload.dump(), timeout);
        return r ? nlohmann::json::parse(*r, nullptr, false) : nlohmann::json(nullptr);
    }
    // The same with the payload as JSON text, giving the reply's text.
    std::optional<std::string> askText(const std::string& name, const std::string& payload,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        if (!ws_ || !ws_->send(request(name, payload))) return std::nullopt;
        return ws_->readUntil("\"id\":" + std::to_string(id_) + ",", timeout);
    }
    // Sends without waiting for the reply.
    bool post(const std::string& name, const nlohmann::json& payload = nullptr) {
        return ws_ && ws_->send(request(name, payload.is_null() ? std::string() : payload.dump()));
    }
    // The request frame for the next id.
    std::string request(const std::string& name, const std::string& payload) {
        std::string text = "{\"id\":" + std::to_string(++id_) + ",\"name\":\"" + name + "\"";
        if (!payload.empty()) text += ",\"payload\":" + payload;
        return text + "}";
    }

    int getPage(const std::string& target) { return httpGet(address_ ? address_->port : 0, target, page()).status; }

    bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    // Sends `sig` and waits for the end; the exit status as waitExit gives it (-1: none).
    int kill(int sig) {
        if (pid_ <= 0) return -1;
        ws_.reset();
        ::kill(pid_, sig);
        int status = waitExit(pid_, std::chrono::seconds(30));
        pid_ = -1;
        return status;
    }

    pid_t pid() const { return pid_; }
    WsClient* ws() { return ws_.get(); }
    unsigned short port() const { return address_ ? address_->port : 0; }
    const std::string& token() const { return address_->token; }
    Headers page() const { return address_ ? address_->page() : Headers{}; }
    std::string origin() const { return address_ ? address_->origin() : std::string(); }
    std::filesystem::path data() const { return appdata_ / "TELVIK"; }

private:
    std::filesystem::path appdata_;
    pid_t pid_ = -1;
    std::optional<ShellAddress> address_;
    std::unique_ptr<WsClient> ws_;
    long long id_ = 0;
};

}  // namespace telvik::testing
