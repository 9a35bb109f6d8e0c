#include "shell/browser_shell.hpp"

#include <atomic>
#include <future>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <boost/asio.hpp>

#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "platform/random.hpp"
#include "shell/access.hpp"
#include "shell/bridge_script.hpp"
#include "shell/http_server.hpp"
#include "shell/message_router.hpp"
#include "shell/page_frame.hpp"
#include "shell/window_emulation.hpp"
#include "shell/ws_channel.hpp"

namespace telvik::shell {

namespace net = boost::asio;

namespace {

// The page's socket moves to the channel's own socket type: the same descriptor, given over
// (or, where the types are the same, the same socket object).
template <class To>
void adoptSocket(To& to, boost::asio::ip::tcp::socket& from, boost::system::error_code& ec) {
    if constexpr (std::is_same_v<To, boost::asio::ip::tcp::socket>) {
        to = std::move(from);
    } else {
        const auto protocol = from.local_endpoint(ec).protocol();
        if (!ec) to.assign(protocol, from.release(ec), ec);
    }
}

constexpr const char* kSocketPath = "/__shell/ws";
}  // namespace

// The composition: the HTTP server and the WebSocket channels carry the frames of the
// emulated windows; everything runs on one I/O thread.
struct BrowserShell::Impl final : PageHost, ChannelHost {
    // Declared first so that it goes last: sockets and sessions close while it still exists.
    net::io_context ioc{1};
    Options options;
    BrowserShell* self = nullptr;

    std::atomic<bool> quitting{false};
    std::atomic<bool> running{false};
    std::atomic<std::uint16_t> port{0};

    // Set by Run before anything is served; read-only afterwards.
    Config config;
    Logger log;
    std::filesystem::path dataFolder;
    std::optional<WindowEmulation> emulation;
    std::optional<HttpServer> server;

    // I/O thread only.
    std::map<std::string, std::set<std::shared_ptr<WsSession>>> sessions;
    std::optional<std::chrono::steady_clock::time_point> lastBrowserOpen;
    // Set by Run before anything is served.
    std::optional<MessageRouter> router;

    std::mutex mu;  // guards the listeners below and the setting of emulation
    std::vector<std::function<void(Window&)>> closedListeners;
    std::vector<std::function<void(const std::vector<std::string>&)>> secondListeners;
    std::vector<std::function<void()>> earlyTrayListeners;  // registered before Run

    ~Impl() override {
        // Pending handlers hold sessions; drop them while the sessions' sockets are still valid.
        sessions.clear();
        server.reset();
    }

    void startTask(std::function<void()> fn) {
        if (config.startTask) config.startTask(std::move(fn));
    }
    std::string run(const Config& cfg);
    void stopServing();
    std::string readBridge(const std::string& dpiPage);

    // PageHost
    void post(std::function<void()> fn) override { net::post(ioc, std::move(fn)); }
    void broadcast(const std::string& window, Frame frame) override {
        auto it = sessions.find(window);
        if (it == sessions.end()) return;
        for (auto& s : it->second) s->send(frame);
    }
    bool hasPages(const std::string& window) override {
        auto it = sessions.find(window);
        return it != sessions.end() && !it->second.empty();
    }
    void openMainPage() override;

    // ChannelHost
    void attach(const std::shared_ptr<WsSession>& s) override {
        if (quitting) {
            s->close();
            return;
        }
        sessions[s->window()].insert(s);
        for (auto& f : emulation->pageAttached(s->window())) s->send(f);
    }
    void detach(const std::shared_ptr<WsSession>& s) override {
        auto it = sessions.find(s->window());
        if (it != sessions.end()) it->second.erase(s);
    }
    void onFrame(const std::shared_ptr<WsSession>& s, const std::string& text) override;

    // A page's request for an open or save dialog, shown by options.fileDialog.
    void fileDialog(EmulatedWindow& w, std::weak_ptr<WsSession> page, const PageFrame& f);
};

std::string BrowserShell::Impl::readBridge(const std::string& dpiPage) {
    std::string scripts;
    if (std::string err = readBridgeScripts(dataFolder, kBridgeFile, scripts); !err.empty()) {
        log("browser shell: the bridge script is missing (" + err + "); pages cannot reach the program");
        return {};
    }
    return bridgeScript(scripts, dpiPage, static_cast<bool>(options.fileDialog));
}

std::string BrowserShell::Impl::run(const Config& cfg) {
    if (running.exchange(true)) return "the shell is already running";
    config = cfg;
    log = config.log ? config.log : stderrLogger();
    if (quitting) return {};
    if (!config.startTask) return "no task starter";
    if (config.dataFolder.empty()) return "no data folder";
    dataFolder = config.dataFolder;
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    if (ec) return "creating the data folder failed: " + ec.message();
    if (config.restoreAssets) {
        std::string err = config.restoreAssets();
        if (!err.empty()) return err;
    }

    std::string dpiPage = "/dpi.html";
    std::string mainPath = "/app.html";
    for (const auto& w : config.windows) {
        if (w.name == "dpi") dpiPage = "/" + w.page;
        if (w.name == "main") mainPath = "/" + w.page;
    }
    {
        std::lock_guard lock(mu);
        emulation.emplace(*this, config.windows, config.trayMenu, config.startTask);
        for (auto& l : earlyTrayListeners) emulation->onTrayClicked(std::move(l));
        earlyTrayListeners.clear();
    }

    router.emplace("browser shell", config.startTask, log);
    server.emplace(ioc);
    if (std::string err = server->listen(options.port); !err.empty()) return err;
    port = server->port();
    const std::string origin = access::ownOrigin(port);
    const std::string token = platform::secureRandomHex(32);

    const std::string url = origin + mainPath + "?token=" + token;
    // The address files live for this run only (removed when it ends): written whole, but not
    // flushed to the disk, which could hold up the start behind every other program's writes.
    constexpr auto kThisRunOnly = platform::Durability::Batch;
    std::string err = platform::writeFileAtomic(dataFolder / kUrlFile, url + "\n", 0600, kThisRunOnly);
    if (err.empty()) {
        std::string launcher =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
            "<meta http-equiv=\"refresh\" content=\"0;url=" + url + "\"><title>TELVIK</title></head><body>"
            "<a href=\"" + url + "\">TELVIK</a></body></html>\n";
        err = platform::writeFileAtomic(dataFolder / kLauncherFile, launcher, 0600, kThisRunOnly);
    }
    if (!err.empty()) return "writing the address file failed: " + err;
    log("browser shell listening on " + origin + "; the address with its access token is in " +
        (dataFolder / kUrlFile).string());

    PageServerConfig sc;
    sc.root = dataFolder / "resources" / "app";
    sc.mainPath = mainPath;
    sc.bridgePath = kBridgePath;
    sc.bridge = readBridge(dpiPage);
    sc.socketPath = kSocketPath;
    sc.policy = {token, port};
    sc.isWindow = [this](const std::string& w) { return emulation->window(w) != nullptr; };
    sc.upgrade = [this](boost::beast::tcp_stream&& stream, HttpRequest req, std::string window) {
        boost::asio::ip::tcp::socket http = stream.release_socket();
        boost::system::error_code ec;
        ChannelSocket socket(ioc);
        adoptSocket(socket, http, ec);
        if (ec) return;  // the page connects again
        std::make_shared<WsSession>(*this, std::move(socket), std::move(window))->start(std::move(req));
    };
    sc.log = log;
    server->serve(std::move(sc));

    auto work = net::make_work_guard(ioc);
    // Run returns only after the ready hook: a quit during start must not leave it starting
    // the devices after the program has stopped them.
    auto readyDone = std::make_shared<std::promise<void>>();
    std::future<void> readyFinished = readyDone->get_future();
    startTask([this, readyDone] {
        if (config.ready) {
            std::string e = config.ready(*self, emulation->windows(), emulation->tray());
            if (!e.empty()) log("ready hook failed: " + e);
        }
        readyDone->set_value();
    });
    readyDone.reset();  // a task that never runs breaks the promise and ends the wait
    if (!quitting) ioc.run();
    readyFinished.wait();
    work.reset();

    std::filesystem::remove(dataFolder / kUrlFile, ec);
    std::filesystem::remove(dataFolder / kLauncherFile, ec);
    return {};
}

void BrowserShell::Impl::stopServing() {
    if (server) server->stop();
    for (auto& [name, set] : sessions)
        for (auto& s : set) s->close();
    sessions.clear();
    ioc.stop();
}

void BrowserShell::Impl::onFrame(const std::shared_ptr<WsSession>& s, const std::string& text) {
    EmulatedWindow* w = emulation->window(s->window());
    if (!w) return;
    std::weak_ptr<WsSession> weak = s;
    router->route(
        *w, w->options(), text,
        [this, w, weak](const PageFrame& f) {
            if (options.fileDialog && isFileDialogOperation(f)) return fileDialog(*w, weak, f);
            emulation->pageOperation(w->Name(), f);
        },
        [this, weak](std::string frame, bool fromTask) {
            if (!fromTask) {
                if (auto live = weak.lock()) live->send(makeFrame(std::move(frame)));
                return;
            }
            post([weak, fr = makeFrame(std::move(frame))] {
                if (auto live = weak.lock()) live->send(fr);
            });
        });
}

void BrowserShell::Impl::fileDialog(EmulatedWindow& w, std::weak_ptr<WsSession> page, const PageFrame& f) {
    const std::int64_t id = *f.id;
    // The answer goes to the page that asked, if it is still open.
    auto answer = [this, page = std::move(page), id](std::optional<std::string> path) {
        post([page, frame = makeFrame(fileDialogAnswer(id, path))] {
            if (auto live = page.lock()) live->send(frame);
        });
    };
    auto req = pageFileDialogRequest(f, w.options(), config.translate);
    if (!req) return answer(std::nullopt);
    options.fileDialog(std::move(*req), std::move(answer));
}

void BrowserShell::Impl::openMainPage() {
    if (!options.openBrowser) return;
    auto now = std::chrono::steady_clock::now();
    // Two shows in a row before the page has connected open one tab, not two.
    if (lastBrowserOpen && now - *lastBrowserOpen < std::chrono::seconds(10)) return;
    lastBrowserOpen = now;
    std::string err = platform::openWithDefaultProgram(dataFolder / kLauncherFile);
    if (!err.empty())
        log("opening the browser failed (" + err + "); open the address in " + (dataFolder / kUrlFile).string());
}

// ---- BrowserShell ----------------------------------------------------------------------

BrowserShell::BrowserShell() : BrowserShell(Options{}) {}

BrowserShell::BrowserShell(Options options) : impl_(std::make_shared<Impl>()) {
    impl_->options = options;
    impl_->self = this;
}

BrowserShell::~BrowserShell() = default;

std::string BrowserShell::Run(const Config& config) { return impl_->run(config); }

std::filesystem::path BrowserShell::DataFolder() const { return impl_->dataFolder; }

WorkArea BrowserShell::PrimaryWorkArea() {
    std::lock_guard lock(impl_->mu);
    if (impl_->emulation) return impl_->emulation->workArea();
    return WorkArea{0, 0, 1920, 1040};
}

void BrowserShell::Notify(const std::string& title, const std::string& body, const std::string& icon) {
    Impl* impl = impl_.get();
    impl->post([impl, frame = notifyFrame(title, body)] { impl->broadcast("main", frame); });
    // The desktop's own notification too, when the desktop has a notifier.
    if (platform::findExecutable("notify-send")) {
        std::vector<std::string> argv{"notify-send", "-a", impl->config.appName.empty() ? "TELVIK" : impl->config.appName};
        std::filesystem::path iconPath = icon;
        if (!icon.empty() && iconPath.is_relative()) iconPath = impl->dataFolder / iconPath;
        std::error_code ec;
        if (!icon.empty() && std::filesystem::is_regular_file(iconPath, ec)) {
            argv.push_back("-i");
            argv.push_back(iconPath.string());
        }
        argv.push_back("--");
        argv.push_back(title);
        argv.push_back(body);
        platform::spawnDetached(argv);
    }
}

void BrowserShell::Quit() {
    if (impl_->quitting.exchange(true)) return;
    Impl* impl = impl_.get();
    impl->post([impl] { impl->stopServing(); });
}

void BrowserShell::OnTrayClicked(std::function<void()> fn) {
    std::lock_guard lock(impl_->mu);
    if (impl_->emulation) impl_->emulation->onTrayClicked(std::move(fn));
    else impl_->earlyTrayListeners.push_back(std::move(fn));
}

void BrowserShell::OnWindowClosed(std::function<void(Window&)> fn) {
    // A browser tab that closes is a hidden window, not a closed one (the page can be opened
    // again from its address), so the browser shell never reports a closed window.
    std::lock_guard lock(impl_->mu);
    impl_->closedListeners.push_back(std::move(fn));
}

void BrowserShell::OnSecondInstance(std::function<void(const std::vector<std::string>&)> fn) {
    std::lock_guard lock(impl_->mu);
    impl_->secondListeners.push_back(std::move(fn));
}

void BrowserShell::SecondInstanceStarted(std::vector<std::string> args) {
    std::vector<std::function<void(const std::vector<std::string>&)>> ls;
    {
        std::lock_guard lock(impl_->mu);
        ls = impl_->secondListeners;
    }
    for (auto& l : ls) impl_->startTask([l, args] { l(args); });
}

std::uint16_t BrowserShell::Port() const { return impl_->port; }

}  // namespace telvik::shell
