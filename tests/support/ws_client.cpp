#include "tests/support/ws_client.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace telvik::testing {

namespace {
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
}  // namespace

HttpReply httpGet(unsigned short port, const std::string& target, const Headers& headers) {
    HttpReply out;
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    beast::error_code ec;
    stream.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port), ec);
    if (ec) return out;
    bhttp::request<bhttp::empty_body> req{bhttp::verb::get, target, 11};
    req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [k, v] : headers) req.set(k, v);
    bhttp::write(stream, req, ec);
    if (ec) return out;
    beast::flat_buffer buf;
    bhttp::response<bhttp::string_body> res;
    bhttp::read(stream, buf, res, ec);
    if (ec) return out;
    out.status = static_cast<int>(res.result_int());
    out.body = res.body();
    for (const auto& f : res) {
        std::string name(f.name_string());
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.headers[name] = std::string(f.value());
    }
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    return out;
}

struct WsClient::Impl {
    bool connect(unsigned short port, const std::string& target, const Headers& headers) {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port), ec);
        if (ec) return false;
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);  // as browsers do
        ws_.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
            for (const auto& [k, v] : headers) req.set(k, v);
        }));
        websocket::response_type res;
        ws_.handshake(res, "127.0.0.1:" + std::to_string(port), target, ec);
        status_ = static_cast<int>(res.result_int());
        return !ec;
    }

    bool send(const std::string& text) {
        beast::error_code ec;
        ws_.text(true);
        ws_.write(net::buffer(text), ec);
        return !ec;
    }

    std::optional<std::string> read(std::chrono::milliseconds timeout) {
        std::optional<std::string> out;
        bool done = false;
        buf_.consume(buf_.size());
        ws_.async_read(buf_, [&](beast::error_code ec, std::size_t) {
            done = true;
            if (!ec) out = beast::buffers_to_string(buf_.data());
        });
        ioc_.restart();
        ioc_.run_for(timeout);
        if (!done) {
            beast::get_lowest_layer(ws_).cancel();
            ioc_.restart();
            ioc_.run();
            closed_ = true;  // a cancelled read leaves the stream unusable
        }
        return out;
    }

    std::optional<std::string> readUntil(const std::string& needle,
                                         std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!closed_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            auto f = read(left);
            if (!f) return std::nullopt;
            if (f->find(needle) != std::string::npos) return f;
        }
        return std::nullopt;
    }

    void close() {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).close();
    }

    net::io_context ioc_;
    websocket::stream<beast::tcp_stream> ws_{ioc_};
    beast::flat_buffer buf_;
    int status_ = 0;
    bool closed_ = false;
};


WsClient::WsClient() : impl_(std::make_unique<Impl>()) {}
WsClient::~WsClient() = default;
bool WsClient::connect(unsigned short port, const std::string& target, const Headers& headers) {
    return impl_->connect(port, target, headers);
}
int WsClient::status() const { return impl_->status_; }
bool WsClient::send(const std::string& text) { return impl_->send(text); }
std::optional<std::string> WsClient::read(std::chrono::milliseconds timeout) { return impl_->read(timeout); }
std::optional<std::string> WsClient::readUntil(const std::string& needle, std::chrono::milliseconds timeout) {
    return impl_->readUntil(needle, timeout);
}
void WsClient::close() { impl_->close(); }

}  // namespace telvik::testing
