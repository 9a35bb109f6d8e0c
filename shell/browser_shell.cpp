#include "shell/browser_shell.hpp"

#include <atomic>
#include <utility>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "platform/random.hpp"
#include "shell/bridge_script.hpp"
#include "shell/http_util.hpp"

namespace telvik::shell {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Json = nlohmann::json;

namespace {

constexpr const char* kCookie = "TELVIK_TOKEN";
constexpr const char* kBridgePath = "/__shell/bridge.js";
constexpr const char* kSocketPath = "/__shell/ws";
constexpr std::size_t kMaxFrame = 16u << 20;        // a page message (a whole profile fits easily)
constexpr std::size_t kMaxQueued = 20000;           // frames waiting for a page that stopped reading
constexpr std::uintmax_t kMaxFile = 64u << 20;

using Frame = std::shared_ptr<const std::string>;

bool safeRedirectPath(const std::string& p) {
    if (p.empty() || p.front() != '/' || p.find("//") != std::string::npos || p.find("..") != std::string::npos)
        return false;
    for (char c : p)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

}  // namespace

class WsSession;

// ---- windows and tray ----------------------------------------------------------------

class BrowserWindow final : public Window {
public:
    BrowserWindow(BrowserShell::Impl& shell, WindowOptions options) : shell_(shell), options_(std::move(options)) {}
    const std::string& Name() const override { return options_.name; }
    const WindowOptions& options() const { return options_; }
    void Show() override;
    void Hide() override;
    void Minimize() override;
    void Move(int x, int y) override;
    void OpenDevTools() override;
    void CloseDevTools() override;
    void Send(const Message& message) override;

    // Shell thread only.
    bool shown = false;
    std::optional<std::pair<int, int>> position;
    WorkArea positionArea;  // the work area the position was chosen in

private:
    BrowserShell::Impl& shell_;
    WindowOptions options_;
};

class BrowserTray final : public Tray {
public:
    explicit BrowserTray(BrowserShell::Impl& shell) : shell_(shell) {}
    void Destroy() override;
    void DestroyMenu() override;
    void SetMenu(std::vector<TrayItem> items) override;

private:
    BrowserShell::Impl& shell_;
};

// ---- the shell's state -----------------------------------------------------------------

struct BrowserShell::Impl {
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
    std::filesystem::path root;
    std::string token;
    std::string origin;
    std::string mainPath;
    std::string bridge;
    std::vector<std::unique_ptr<BrowserWindow>> windows;
    std::unique_ptr<BrowserTray> tray;

    // Shell thread only.
    std::optional<tcp::acceptor> acceptor;
    std::map<std::string, std::set<std::shared_ptr<WsSession>>> sessions;
    std::vector<TrayItem> trayItems;
    bool trayMenuShown = false;
    bool trayDestroyed = false;
    std::optional<std::chrono::steady_clock::time_point> lastBrowserOpen;

    std::mutex mu;  // guards the fields below
    WorkArea workArea{0, 0, 1920, 1040};
    std::vector<std::function<void()>> trayListeners;
    std::vector<std::function<void(Window&)>> closedListeners;
    std::vector<std::function<void(const std::vector<std::string>&)>> secondListeners;

    ~Impl();

    template <class F>
    void post(F&& f) { net::post(ioc, std::forward<F>(f)); }

    void startTask(std::function<void()> fn) {
        if (config.startTask) config.startTask(std::move(fn));
    }

    std::string run(const Config& cfg);
    void accept();
    void stopServing();
    void broadcast(const std::string& window, Frame frame);
    void attach(const std::shared_ptr<WsSession>& s);
    void detach(const std::shared_ptr<WsSession>& s);
    void onFrame(const std::shared_ptr<WsSession>& s, const std::string& text);
    void sendTrayState(const std::shared_ptr<WsSession>* only);
    void openBrowser();
    // Where a window goes, as an offset from the corner of the work area it was placed in,
    // which the page applies to its own viewport.
    Frame moveFrame(const BrowserWindow& w);
    BrowserWindow* window(const std::string& name) {
        for (auto& w : windows)
            if (w->Name() == name) return w.get();
        return nullptr;
    }
    bool hasSessions(const std::string& window) {
        auto it = sessions.find(window);
        return it != sessions.end() && !it->second.empty();
    }
};

// ---- WebSocket session -----------------------------------------------------------------

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(BrowserShell::Impl& shell, beast::tcp_stream&& stream, std::string window)
        : shell_(shell), ws_(std::move(stream)), window_(std::move(window)) {}

    const std::string& window() const { return window_; }

    void start(bhttp::request<bhttp::string_body> req) {
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.read_message_max(kMaxFrame);
        // Registered before the handshake ends, so that a quit in between still closes it;
        // frames sent meanwhile wait for the handshake.
        shell_.attach(shared_from_this());
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_) {
                self->closed_ = true;
                self->shell_.detach(self);
                return;
            }
            self->accepted_ = true;
            if (!self->queue_.empty()) self->write();
            self->read();
        });
    }

    // Shell thread only.
    void send(Frame frame) {
        if (closed_) return;
        if (queue_.size() >= kMaxQueued) {
            close();
            return;
        }
        queue_.push_back(std::move(frame));
        if (accepted_ && queue_.size() == 1) write();
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->closed_ = true;
                self->shell_.detach(self);
                return;
            }
            if (self->ws_.got_text()) {
                std::string text = beast::buffers_to_string(self->buffer_.data());
                self->buffer_.consume(self->buffer_.size());
                self->shell_.onFrame(self, text);
            } else {
                self->buffer_.consume(self->buffer_.size());
            }
            self->read();
        });
    }

    void write() {
        ws_.text(true);
        ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->queue_.clear();
                self->close();
                return;
            }
            self->queue_.pop_front();
            if (!self->queue_.empty()) self->write();
        });
    }

    BrowserShell::Impl& shell_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string window_;
    beast::flat_buffer buffer_;
    std::deque<Frame> queue_;
    bool accepted_ = false;
    bool closed_ = false;
};

// ---- HTTP session ----------------------------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(BrowserShell::Impl& shell, tcp::socket&& socket) : shell_(shell), stream_(std::move(socket)) {}

    void start() { read(); }

private:
    using Request = bhttp::request<bhttp::string_body>;
    using Response = bhttp::response<bhttp::string_body>;

    void read() {
        parser_.emplace();
        parser_->body_limit(64 * 1024);
        parser_->header_limit(16 * 1024);
        stream_.expires_after(std::chrono::seconds(60));
        bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->shutdown();
                return;
            }
            self->handle(self->parser_->release());
        });
    }

    void shutdown() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    Response make(const Request& req, bhttp::status status, std::string_view type, std::string body) {
        Response res{status, req.version()};
        res.set(bhttp::field::server, "TELVIK");
        res.set(bhttp::field::content_type, beast::string_view(type.data(), type.size()));
        res.set(bhttp::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        res.keep_alive(req.keep_alive());
        res.body() = std::move(body);
        res.prepare_payload();
        if (req.method() == bhttp::verb::head) res.body().clear();
        return res;
    }

    Response text(const Request& req, bhttp::status status, std::string body) {
        return make(req, status, "text/plain; charset=utf-8", std::move(body) + "\n");
    }

    void handle(Request req) {
        const bool upgrade = websocket::is_upgrade(req);
        const http::Target target = http::parseTarget(std::string_view(req.target().data(), req.target().size()));

        auto originIt = req.find(bhttp::field::origin);
        const bool originPresent = originIt != req.end();
        if (originPresent ? std::string_view(originIt->value().data(), originIt->value().size()) != shell_.origin
                          : upgrade)
            return respond(text(req, bhttp::status::forbidden, "forbidden origin"));

        bool byCookie = false, byQuery = false;
        auto cookieIt = req.find(bhttp::field::cookie);
        if (cookieIt != req.end()) {
            auto v = http::cookieValue(std::string_view(cookieIt->value().data(), cookieIt->value().size()), kCookie);
            byCookie = v && platform::constantTimeEqual(*v, shell_.token);
        }
        auto q = target.query.find("token");
        byQuery = q != target.query.end() && platform::constantTimeEqual(q->second, shell_.token);
        if (!byCookie && !byQuery) return respond(text(req, bhttp::status::unauthorized, "access token required"));

        if (upgrade) {
            auto w = target.query.find("window");
            if (target.path != kSocketPath || w == target.query.end() || !shell_.window(w->second))
                return respond(text(req, bhttp::status::not_found, "not found"));
            auto ws = std::make_shared<WsSession>(shell_, std::move(stream_), w->second);
            ws->start(std::move(req));
            return;
        }
        if (req.method() != bhttp::verb::get && req.method() != bhttp::verb::head)
            return respond(text(req, bhttp::status::method_not_allowed, "method not allowed"));

        std::string path = target.path == "/" ? shell_.mainPath : target.path;
        if (byQuery) {
            // Trade the token in the address for the cookie, then load the page without it.
            std::string to = safeRedirectPath(path) ? path : shell_.mainPath;
            std::string page =
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
                "<meta http-equiv=\"refresh\" content=\"0;url=" + to + "\"><title>TELVIK</title></head><body>"
                "<script>location.replace(\"" + to + "\");</script></body></html>";
            Response res = make(req, bhttp::status::ok, "text/html; charset=utf-8", std::move(page));
            res.set(bhttp::field::set_cookie, std::string(kCookie) + "=" + shell_.token + "; Path=/; HttpOnly; SameSite=Strict");
            return respond(std::move(res));
        }
        if (target.path == "/") {
            Response res = make(req, bhttp::status::found, "text/plain; charset=utf-8", "");
            res.set(bhttp::field::location, shell_.mainPath);
            return respond(std::move(res));
        }
        if (target.path == kBridgePath)
            return respond(make(req, bhttp::status::ok, "text/javascript; charset=utf-8", shell_.bridge));

        std::string why;
        auto file = http::resolvePagePath(shell_.root, target.path, why);
        if (!file) {
            bool missing = why == "not found" || why == "no page folder";
            return respond(text(req, missing ? bhttp::status::not_found : bhttp::status::bad_request, why));
        }
        std::error_code ec;
        auto size = std::filesystem::file_size(*file, ec);
        std::string body;
        if (ec || size > kMaxFile || !platform::readFile(*file, body))
            return respond(text(req, bhttp::status::not_found, "not found"));
        return respond(make(req, bhttp::status::ok, http::contentType(*file), std::move(body)));
    }

    void respond(Response res) {
        auto sp = std::make_shared<Response>(std::move(res));
        bhttp::async_write(stream_, *sp, [self = shared_from_this(), sp](beast::error_code ec, std::size_t) {
            if (ec || sp->need_eof()) {
                self->shutdown();
                return;
            }
            self->read();
        });
    }

    BrowserShell::Impl& shell_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
};

// ---- Impl ------------------------------------------------------------------------------

BrowserShell::Impl::~Impl() {
    // Pending handlers hold sessions; drop them while the sessions' sockets are still valid.
    sessions.clear();
    acceptor.reset();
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
    root = dataFolder / "resources" / "app";

    std::string dpiPage = "/dpi.html";
    mainPath = "/app.html";
    for (const auto& w : config.windows) {
        windows.push_back(std::make_unique<BrowserWindow>(*this, w));
        if (w.name == "dpi") dpiPage = "/" + w.page;
        if (w.name == "main") mainPath = "/" + w.page;
    }
    bridge = bridgeScript(dpiPage);
    tray = std::make_unique<BrowserTray>(*this);
    trayItems = config.trayMenu;
    trayMenuShown = true;

    beast::error_code bec;
    acceptor.emplace(ioc);
    tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), options.port);
    acceptor->open(endpoint.protocol(), bec);
    if (!bec) acceptor->bind(endpoint, bec);
    if (!bec) acceptor->listen(net::socket_base::max_listen_connections, bec);
    if (bec) return "listening on 127.0.0.1 failed: " + bec.message();
    port = acceptor->local_endpoint().port();
    origin = "http://127.0.0.1:" + std::to_string(port.load());
    token = platform::secureRandomHex(32);

    const std::string url = origin + mainPath + "?token=" + token;
    std::string err = platform::writeFileAtomic(dataFolder / kUrlFile, url + "\n", 0600);
    if (err.empty()) {
        std::string launcher =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
            "<meta http-equiv=\"refresh\" content=\"0;url=" + url + "\"><title>TELVIK</title></head><body>"
            "<a href=\"" + url + "\">TELVIK</a></body></html>\n";
        err = platform::writeFileAtomic(dataFolder / kLauncherFile, launcher, 0600);
    }
    if (!err.empty()) return "writing the address file failed: " + err;
    log("browser shell listening on " + origin + "; the address with its access token is in " +
        (dataFolder / kUrlFile).string());

    accept();
    auto work = net::make_work_guard(ioc);
    startTask([this] {
        std::vector<Window*> list;
        for (auto& w : windows) list.push_back(w.get());
        if (config.ready) {
            std::string e = config.ready(*self, list, *tray);
            if (!e.empty()) log("ready hook failed: " + e);
        }
    });
    if (!quitting) ioc.run();
    work.reset();

    std::filesystem::remove(dataFolder / kUrlFile, ec);
    std::filesystem::remove(dataFolder / kLauncherFile, ec);
    return {};
}

void BrowserShell::Impl::accept() {
    acceptor->async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
        } else {
            // Replies and events are small frames: send each at once.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(*this, std::move(socket))->start();
        }
        accept();
    });
}

void BrowserShell::Impl::stopServing() {
    beast::error_code ec;
    if (acceptor) acceptor->close(ec);
    for (auto& [name, set] : sessions)
        for (auto& s : set) s->close();
    sessions.clear();
    ioc.stop();
}

void BrowserShell::Impl::broadcast(const std::string& window, Frame frame) {
    auto it = sessions.find(window);
    if (it == sessions.end()) return;
    for (auto& s : it->second) s->send(frame);
}

void BrowserShell::Impl::sendTrayState(const std::shared_ptr<WsSession>* only) {
    Json items = nullptr;
    if (trayMenuShown && !trayDestroyed) {
        items = Json::array();
        for (const auto& i : trayItems) items.push_back(i.label);
    }
    Json m = {{"shell", "tray"}, {"items", items}};
    auto frame = std::make_shared<const std::string>(m.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (only) (*only)->send(frame);
    else broadcast("main", frame);
}

void BrowserShell::Impl::attach(const std::shared_ptr<WsSession>& s) {
    if (quitting) {
        s->close();
        return;
    }
    sessions[s->window()].insert(s);
    BrowserWindow* w = window(s->window());
    if (!w) return;
    if (w->Name() == "main") {
        // A page that connects is on the screen: the user opened it.
        w->shown = true;
        sendTrayState(&s);
        return;
    }
    // Other windows start as the shell left them.
    if (w->position) s->send(moveFrame(*w));
    s->send(std::make_shared<const std::string>(Json{{"shell", w->shown ? "show" : "hide"}}.dump()));
}

Frame BrowserShell::Impl::moveFrame(const BrowserWindow& w) {
    const WorkArea& a = w.positionArea;
    Json m = {{"shell", "move"}, {"x", w.position->first}, {"y", w.position->second},
              {"width", w.options().width}, {"height", w.options().height},
              {"area", {{"x", a.x}, {"y", a.y}, {"width", a.width}, {"height", a.height}}}};
    return std::make_shared<const std::string>(m.dump());
}

void BrowserShell::Impl::detach(const std::shared_ptr<WsSession>& s) {
    auto it = sessions.find(s->window());
    if (it != sessions.end()) it->second.erase(s);
}

void BrowserShell::Impl::onFrame(const std::shared_ptr<WsSession>& s, const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        log("browser shell: a page sent a frame that is not a JSON object; dropped");
        return;
    }
    if (auto op = j.find("shell"); op != j.end()) {
        if (!op->is_string()) return;
        const std::string& what = op->get_ref<const std::string&>();
        if (what == "hello" && s->window() == "main") {
            auto sc = j.find("screen");
            if (sc != j.end() && sc->is_object()) {
                auto num = [&](const char* k) {
                    auto it = sc->find(k);
                    return it != sc->end() && it->is_number() ? it->get<int>() : 0;
                };
                WorkArea a{num("x"), num("y"), num("width"), num("height")};
                if (a.width > 0 && a.height > 0) {
                    std::lock_guard lock(mu);
                    workArea = a;
                }
            }
        } else if (what == "tray" && s->window() == "main") {
            auto idx = j.find("index");
            if (idx == j.end() || !idx->is_number_integer() || trayDestroyed || !trayMenuShown) return;
            auto i = idx->get<long long>();
            if (i < 0 || i >= static_cast<long long>(trayItems.size()) || !trayItems[i].onClick) return;
            startTask(trayItems[i].onClick);
        } else if (what == "trayClick" && s->window() == "main") {
            std::vector<std::function<void()>> ls;
            {
                std::lock_guard lock(mu);
                ls = trayListeners;
            }
            for (auto& l : ls) startTask(l);
        }
        return;
    }
    auto name = j.find("name");
    if (name == j.end() || !name->is_string()) {
        log("browser shell: a page sent a message without a name; dropped");
        return;
    }
    std::optional<long long> id;
    if (auto i = j.find("id"); i != j.end() && i->is_number_integer()) id = i->get<long long>();
    Message msg{name->get<std::string>(), std::nullopt};
    if (auto p = j.find("payload"); p != j.end()) msg.payload = p->dump(-1, ' ', false, Json::error_handler_t::replace);

    BrowserWindow* w = window(s->window());
    if (!w || !w->options().handler) return;
    std::weak_ptr<WsSession> weak = s;
    startTask([this, w, weak, msg = std::move(msg), id] {
        Result r = w->options().handler(*w, msg);
        std::optional<Message> reply = replyFor(msg, r, log);
        std::string frame;
        if (reply) frame = encodeEnvelope(*reply, id);
        else if (id) frame = "{\"id\":" + std::to_string(*id) + "}";  // lets the page drop its callback
        if (frame.empty()) return;
        post([weak, f = std::make_shared<const std::string>(std::move(frame))] {
            if (auto s = weak.lock()) s->send(f);
        });
    });
}

void BrowserShell::Impl::openBrowser() {
    if (!options.openBrowser) return;
    auto now = std::chrono::steady_clock::now();
    // Two shows in a row before the page has connected open one tab, not two.
    if (lastBrowserOpen && now - *lastBrowserOpen < std::chrono::seconds(10)) return;
    lastBrowserOpen = now;
    std::string err = platform::spawnDetached({"xdg-open", (dataFolder / kLauncherFile).string()});
    if (!err.empty())
        log("opening the browser failed (" + err + "); open the address in " + (dataFolder / kUrlFile).string());
}

// ---- window and tray operations -------------------------------------------------------

void BrowserWindow::Show() {
    shell_.post([this] {
        shown = true;
        if (Name() == "main" && !shell_.hasSessions("main")) {
            shell_.openBrowser();
            return;
        }
        shell_.broadcast(Name(), std::make_shared<const std::string>(R"({"shell":"show"})"));
    });
}

void BrowserWindow::Hide() {
    shell_.post([this] {
        shown = false;
        shell_.broadcast(Name(), std::make_shared<const std::string>(R"({"shell":"hide"})"));
    });
}

void BrowserWindow::Minimize() {
    shell_.post([this] { shell_.broadcast(Name(), std::make_shared<const std::string>(R"({"shell":"minimize"})")); });
}

void BrowserWindow::Move(int x, int y) {
    shell_.post([this, x, y] {
        position = {x, y};
        {
            std::lock_guard lock(shell_.mu);
            positionArea = shell_.workArea;
        }
        shell_.broadcast(Name(), shell_.moveFrame(*this));
    });
}

void BrowserWindow::OpenDevTools() {
    shell_.post([this] {
        shell_.broadcast(Name(), std::make_shared<const std::string>(R"({"shell":"devtools","open":true})"));
    });
}

void BrowserWindow::CloseDevTools() {
    shell_.post([this] {
        shell_.broadcast(Name(), std::make_shared<const std::string>(R"({"shell":"devtools","open":false})"));
    });
}

void BrowserWindow::Send(const Message& message) {
    auto frame = std::make_shared<const std::string>(encodeEnvelope(message));
    shell_.post([this, frame] { shell_.broadcast(Name(), frame); });
}

void BrowserTray::Destroy() {
    shell_.post([this] {
        shell_.trayDestroyed = true;
        shell_.trayItems.clear();
        shell_.sendTrayState(nullptr);
    });
}

void BrowserTray::DestroyMenu() {
    shell_.post([this] {
        shell_.trayMenuShown = false;
        shell_.trayItems.clear();
        shell_.sendTrayState(nullptr);
    });
}

void BrowserTray::SetMenu(std::vector<TrayItem> items) {
    shell_.post([this, items = std::move(items)]() mutable {
        if (shell_.trayDestroyed) return;
        shell_.trayItems = std::move(items);
        shell_.trayMenuShown = true;
        shell_.sendTrayState(nullptr);
    });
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
    return impl_->workArea;
}

void BrowserShell::Notify(const std::string& title, const std::string& body, const std::string& icon) {
    Json m = {{"shell", "notify"}, {"title", title}, {"body", body}};
    auto frame = std::make_shared<const std::string>(m.dump(-1, ' ', false, Json::error_handler_t::replace));
    Impl* impl = impl_.get();
    impl->post([impl, frame] { impl->broadcast("main", frame); });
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
    impl_->trayListeners.push_back(std::move(fn));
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
