#include "tests/support/program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/atomic_file.hpp"

extern char** environ;

namespace telvik::testing {

pid_t spawnProgram(const std::filesystem::path& appdata, std::vector<std::string> args, rlim_t fdLimit,
                   const std::string& exe) {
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

int waitExit(pid_t pid, std::chrono::milliseconds timeout) {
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

std::optional<ShellAddress> waitForAddress(const std::filesystem::path& dataFolder,
                                           const std::function<bool()>& alive, std::chrono::milliseconds bound,
                                           std::chrono::milliseconds poll) {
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

nlohmann::json control(const std::filesystem::path& socketPath, const nlohmann::json& request) {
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

ProcessFigures processFigures(pid_t pid) {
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

ProgramRun::~ProgramRun() { kill(SIGKILL); }

bool ProgramRun::spawn(std::vector<std::string> args, rlim_t fdLimit, const std::string& exe) {
    std::error_code ec;
    std::filesystem::remove(data() / "browser.url", ec);
    pid_ = spawnProgram(appdata_, std::move(args), fdLimit, exe);
    return pid_ > 0;
}

bool ProgramRun::launch(std::vector<std::string> args, rlim_t fdLimit, const std::string& exe) {
    if (!spawn(std::move(args), fdLimit, exe)) return false;
    address_ = waitForAddress(data(), [this] { return alive(); });
    return address_.has_value();
}

bool ProgramRun::start(std::vector<std::string> args, const std::string& exe) {
    if (!launch(std::move(args), 0, exe)) return false;
    ws_ = std::make_unique<WsClient>();
    return ws_->connect(address_->port, "/__shell/ws?window=main", address_->page());
}

nlohmann::json ProgramRun::ask(const std::string& name, const nlohmann::json& payload, std::chrono::milliseconds timeout) {
    auto r = askText(name, payload.is_null() ? std::string() : payload.dump(), timeout);
    return r ? nlohmann::json::parse(*r, nullptr, false) : nlohmann::json(nullptr);
}

std::optional<std::string> ProgramRun::askText(const std::string& name, const std::string& payload,
                                               std::chrono::milliseconds timeout) {
    if (!ws_ || !ws_->send(request(name, payload))) return std::nullopt;
    return ws_->readUntil("\"id\":" + std::to_string(id_) + ",", timeout);
}

bool ProgramRun::post(const std::string& name, const nlohmann::json& payload) {
    return ws_ && ws_->send(request(name, payload.is_null() ? std::string() : payload.dump()));
}

std::string ProgramRun::request(const std::string& name, const std::string& payload) {
    std::string text = "{\"id\":" + std::to_string(++id_) + ",\"name\":\"" + name + "\"";
    if (!payload.empty()) text += ",\"payload\":" + payload;
    return text + "}";
}

int ProgramRun::getPage(const std::string& target) { return httpGet(address_ ? address_->port : 0, target, page()).status; }

bool ProgramRun::alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

int ProgramRun::kill(int sig) {
    if (pid_ <= 0) return -1;
    ws_.reset();
    ::kill(pid_, sig);
    int status = waitExit(pid_, std::chrono::seconds(30));
    pid_ = -1;
    return status;
}

}  // namespace telvik::testing
