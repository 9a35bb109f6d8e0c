#include "shell/ws_channel.hpp"

#include <algorithm>
#include <utility>  // Boost.Asio uses std::exchange without including it

#include <boost/asio.hpp>

#include "platform/free_memory.hpp"

namespace telvik::shell {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

std::optional<std::string> takeChannelMessage(bool gotText, beast::flat_buffer& buffer) {
    std::optional<std::string> text;
    if (gotText) text = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    return text;
}

void WsSession::start(beast::http::request<beast::http::string_body> req) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    limitChannelReading(ws_);
    // Registered before the handshake ends, so that a quit in between still closes it;
    // frames sent meanwhile wait for the handshake.
    host_.attach(shared_from_this());
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
        if (ec || self->closed_) {
            self->closed_ = true;
            self->host_.detach(self);
            return;
        }
        self->accepted_ = true;
        if (!self->queue_.empty()) self->write();
        self->read();
    });
}

void WsSession::send(Frame frame) {
    if (closed_) return;
    if (queue_.size() >= kMaxQueued) {
        close();
        return;
    }
    queue_.push_back(std::move(frame));
    backlog_ = std::max(backlog_, queue_.size());
    if (accepted_ && queue_.size() == 1) write();
}

void WsSession::close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
}

void WsSession::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->closed_ = true;
            self->host_.detach(self);
            return;
        }
        if (auto text = takeChannelMessage(self->ws_.got_text(), self->buffer_)) self->host_.onFrame(self, *text);
        self->read();
    });
}

void WsSession::write() {
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->queue_.clear();
            self->close();
            return;
        }
        self->queue_.pop_front();
        if (!self->queue_.empty()) {
            self->write();
        } else if (std::exchange(self->backlog_, 0) >= kLargeBacklog) {
            // A burst of replies is out: its frames are free.
            platform::releaseFreeMemory();
        }
    });
}

}  // namespace telvik::shell
