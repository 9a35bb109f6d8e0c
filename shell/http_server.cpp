/*
 * Accepts loopback connections and runs one HttpSession for each. A session loops through read,
 * handle and respond until an error, a reply that ends the connection, or an upgrade that gives
 * its socket away. The server keeps either one accept or one retry timer pending, and the sessions
 * share its constant configuration. listen must succeed before serve, because accepting uses the
 * acceptor that listen opens.
 */
#include "shell/http_server.hpp"

#include <boost/beast/websocket.hpp>

#include "platform/atomic_file.hpp"
#include "shell/http_request.hpp"

namespace telvik::shell {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr std::uintmax_t kMaxFile = 64u << 20;
constexpr std::chrono::milliseconds kFirstDelay{20};
constexpr std::chrono::milliseconds kLongestDelay{1000};

// The path is pasted unescaped into an HTML attribute and a script string, so only characters that
// need no escaping in either pass. A double slash is refused because a browser reads //name as
// another host. The path is still percent-encoded, so /a%20b fails too and the caller falls back
// to the main page.
bool safeRedirectPath(const std::string& p) {
    if (p.empty() || p.front() != '/' || p.find("//") != std::string::npos || p.find("..") != std::string::npos)
        return false;
    for (char c : p)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

// Errors that say the system is out of a resource the next accept needs; retrying at once
// only spins until something frees it.
bool outOfResources(const beast::error_code& ec) {
    return ec == net::error::no_descriptors || ec == beast::errc::too_many_files_open_in_system ||
           ec == net::error::no_buffer_space || ec == net::error::no_memory;
}

// No one owns a session but its pending handlers: each holds a shared pointer to it, and it is
// destroyed when the last one finishes without starting another operation. It must therefore be
// created by make_shared.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(std::shared_ptr<const PageServerConfig> config, tcp::socket&& socket)
        : config_(std::move(config)), stream_(std::move(socket)) {}

    void start() { read(); }

private:
    using Response = bhttp::response<bhttp::string_body>;

    void read() {
        // A parser takes one message only, so each request gets a new one. buffer_ stays, since it
        // may already hold the start of the next request.
        parser_.emplace();
        http::limitRequest(*parser_);
        // The deadline is set once per round, so it covers an idle kept-alive connection, the
        // request and the reply to it.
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

    Response make(const HttpRequest& req, bhttp::status status, std::string_view type, std::string body) {
        Response res{status, req.version()};
        res.set(bhttp::field::server, "TELVIK");
        res.set(bhttp::field::content_type, beast::string_view(type.data(), type.size()));
        res.set(bhttp::field::cache_control, "no-store");
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        res.keep_alive(req.keep_alive());
        res.body() = std::move(body);
        res.prepare_payload();
        // The body is cleared after prepare_payload, so a HEAD reply still carries the
        // Content-Length that GET would have.
        if (req.method() == bhttp::verb::head) res.body().clear();
        return res;
    }

    Response text(const HttpRequest& req, bhttp::status status, std::string body) {
        return make(req, status, "text/plain; charset=utf-8", std::move(body) + "\n");
    }

    // The access decision comes before any routing, so a refused request learns nothing about
    // which paths or windows exist.
    void handle(HttpRequest req) {
        const PageServerConfig& cfg = *config_;
        const bool upgrade = websocket::is_upgrade(req);
        const http::Target target = http::parseTarget(std::string_view(req.target().data(), req.target().size()));

        const access::Decision d = access::decide(cfg.policy, http::accessRequest(req, target, upgrade));
        if (!d.allowed())
            return respond(text(req, static_cast<bhttp::status>(access::statusOf(d.verdict)), access::reasonOf(d.verdict)));

        if (upgrade) {
            auto w = target.query.find("window");
            if (target.path != cfg.socketPath || w == target.query.end() || !cfg.isWindow(w->second))
                return respond(text(req, bhttp::status::not_found, "not found"));
            // The socket leaves the session here. No read or write may follow, and with none
            // pending the session ends when this handler returns.
            cfg.upgrade(std::move(stream_), std::move(req), w->second);
            return;
        }
        if (req.method() != bhttp::verb::get && req.method() != bhttp::verb::head)
            return respond(text(req, bhttp::status::method_not_allowed, "method not allowed"));

        std::string path = target.path == "/" ? cfg.mainPath : target.path;
        if (d.byQuery) {
            // Trade the token in the address for the cookie, then load the page without it.
            std::string to = safeRedirectPath(path) ? path : cfg.mainPath;
            std::string page =
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
                "<meta http-equiv=\"refresh\" content=\"0;url=" + to + "\"><title>TELVIK</title></head><body>"
                "<script>location.replace(\"" + to + "\");</script></body></html>";
            Response res = make(req, bhttp::status::ok, "text/html; charset=utf-8", std::move(page));
            res.set(bhttp::field::set_cookie, access::setCookie(cfg.policy));
            return respond(std::move(res));
        }
        if (target.path == "/") {
            Response res = make(req, bhttp::status::found, "text/plain; charset=utf-8", "");
            res.set(bhttp::field::location, cfg.mainPath);
            return respond(std::move(res));
        }
        if (target.path == cfg.bridgePath)
            return respond(make(req, bhttp::status::ok, "text/javascript; charset=utf-8", cfg.bridge));

        std::string why;
        auto file = http::resolvePagePath(cfg.root, target.path, why);
        if (!file) {
            // The two texts come from resolvePagePath and must match it word for word; other
            // reasons give 400.
            bool missing = why == "not found" || why == "no page folder";
            return respond(text(req, missing ? bhttp::status::not_found : bhttp::status::bad_request, why));
        }
        std::error_code ec;
        // The size is checked before reading, so an oversized file is never loaded into memory.
        auto size = std::filesystem::file_size(*file, ec);
        std::string body;
        if (ec || size > kMaxFile || !platform::readFile(*file, body))
            return respond(text(req, bhttp::status::not_found, "not found"));
        return respond(make(req, bhttp::status::ok, http::contentType(*file), std::move(body)));
    }

    void respond(Response res) {
        // async_write only refers to the response, so the handler shares ownership to keep it
        // alive until the write ends.
        auto sp = std::make_shared<Response>(std::move(res));
        bhttp::async_write(stream_, *sp, [self = shared_from_this(), sp](beast::error_code ec, std::size_t) {
            // need_eof is true when the reply does not keep the connection alive; the client then
            // waits for the end of the stream.
            if (ec || sp->need_eof()) {
                self->shutdown();
                return;
            }
            self->read();
        });
    }

    std::shared_ptr<const PageServerConfig> config_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
};

}  // namespace

std::string HttpServer::listen(std::uint16_t port) {
    beast::error_code ec;
    acceptor_.emplace(ioc_);
    tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    acceptor_->open(endpoint.protocol(), ec);
    // Each step runs only if the one before succeeded, so ec still holds the first failure for the
    // message.
    if (!ec) acceptor_->bind(endpoint, ec);
    if (!ec) acceptor_->listen(net::socket_base::max_listen_connections, ec);
    if (ec) return "listening on 127.0.0.1 failed: " + ec.message();
    return {};
}

std::uint16_t HttpServer::port() const { return acceptor_ && acceptor_->is_open() ? acceptor_->local_endpoint().port() : 0; }

void HttpServer::serve(PageServerConfig config) {
    config_ = std::make_shared<const PageServerConfig>(std::move(config));
    accept();
}

// The open checks in both handlers stop one that was already queued when the timer was cancelled
// and the acceptor closed.
void HttpServer::stop() {
    beast::error_code ec;
    retry_.cancel();
    if (acceptor_) acceptor_->close(ec);
}

void HttpServer::accept() {
    // One thread runs the context: the connections need no strand (it would cost every
    // handler of every frame a queue and a lock).
    acceptor_->async_accept(ioc_, [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor_->is_open()) return;
            // Returning here skips the accept below; the timer's handler makes that call later, so
            // two accepts never run side by side.
            if (outOfResources(ec)) return backOff();
        } else {
            delay_ = std::chrono::milliseconds(0);
            // Replies and events are small frames: send each at once.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(config_, std::move(socket))->start();
        }
        // Other errors, such as a connection dropped before it was accepted, do not stop the
        // listener.
        accept();
    });
}

void HttpServer::backOff() {
    // The delay is zero only before the first pause since a successful accept, so a long shortage
    // is logged once. This test must stay ahead of the next assignment.
    if (delay_.count() == 0 && config_->log)
        config_->log("browser shell: out of descriptors or memory; accepting again after a pause");
    // The pauses run 20, 40, 80, 160, 320, 640 and then 1000 ms, until a successful accept sets
    // the delay back to zero.
    delay_ = delay_.count() == 0 ? kFirstDelay : std::min(delay_ * 2, kLongestDelay);
    ++backoffs_;
    retry_.expires_after(delay_);
    retry_.async_wait([this](beast::error_code ec) {
        if (ec || !acceptor_ || !acceptor_->is_open()) return;
        accept();
    });
}

}  // namespace telvik::shell
