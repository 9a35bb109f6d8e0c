#include "tests/support/program.hpp"

#include <csignal>
#include <thread>

#include "platform/atomic_file.hpp"
#include "platform/line_reader.hpp"
#include "platform/local_endpoint.hpp"
#include "tests/support/child_process.hpp"

namespace telvik::testing {

namespace {

std::vector<std::string> environmentWith(const std::filesystem::path& appdata) {
    std::vector<std::string> env;
    for (auto& e : ownEnvironment())
        if (e.rfind("APPDATA=", 0) != 0) env.push_back(std::move(e));
    env.push_back("APPDATA=" + appdata.string());
    return env;
}

}  // namespace

pid_t spawnProgram(const std::filesystem::path& appdata, std::vector<std::string> args, rlim_t fdLimit,
                   const std::string& exe) {
    ChildOptions options{environmentWith(appdata), {}, {}, {}, fdLimit};
    return static_cast<pid_t>(startChild(exe, args, options));
}

int waitExit(pid_t pid, std::chrono::milliseconds timeout) { return waitChild(pid, timeout); }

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
    std::string error;
    auto c = platform::connectLocal(socketPath, "telvik-control", error);
    if (!c || !c->sendAll(request.dump() + "\n")) return nullptr;
    platform::LineReader lines(*c, 64u << 20);
    std::string reply;
    if (lines.next(reply) != platform::LineReader::Result::Line) return nullptr;
    return nlohmann::json::parse(reply, nullptr, false);
}

#ifdef _WIN32
ProgramRun::~ProgramRun() { kill(0); }
#else
ProgramRun::~ProgramRun() { kill(SIGKILL); }
#endif

bool ProgramRun::spawn(std::vector<std::string> args, rlim_t fdLimit, const std::string& exe) {
    std::error_code ec;
    std::filesystem::remove(data() / "browser.url", ec);
    exe_ = exe;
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

bool ProgramRun::alive() const { return childRuns(pid_); }

int ProgramRun::kill(int sig) {
    if (pid_ <= 0) return -1;
    ws_.reset();
#ifdef _WIN32
    // The quit a user gives from another start; anything else ends the process at once.
    auto bound = std::chrono::seconds(30);
    if (sig == SIGTERM) waitExit(spawnProgram(appdata_, {"-k"}, 0, exe_), bound);
    else bound = std::chrono::seconds(0);
    int status = waitExit(pid_, bound);
#else
    ::kill(pid_, sig);
    int status = waitExit(pid_, std::chrono::seconds(30));
#endif
    pid_ = -1;
    return status;
}

}  // namespace telvik::testing
