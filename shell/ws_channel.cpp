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
    // The handshake keeps the stream's own time limit. The idle watch is ours: the stream's
    // re-arms a timer on every frame read, a system call per message.
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.auto_fragment(false);
    ws_.control_callback([this](websocket::frame_type, beast::string_view) { heard_ = true; });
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
        self->watchIdle();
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
    idle_.cancel();
    trim_.cancel();
    beast::error_code ec;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    ws_.next_layer().close(ec);
}

void WsSession::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->closed_ = true;
            self->idle_.cancel();
            self->trim_.cancel();
            self->host_.detach(self);
            return;
        }
        self->heard_ = true;
        if (auto text = takeChannelMessage(self->ws_.got_text(), self->buffer_)) self->host_.onFrame(self, *text);
        self->read();
    });
}

void WsSession::watchIdle() {
    // Looks every half idle time: a page heard from is fine; a silent one is pinged (a live
    // browser answers by itself), and one still silent at the next look is dropped.
    idle_.expires_after(kIdleTimeout / 2);
    idle_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (ec || !self || self->closed_) return;
        if (std::exchange(self->heard_, false)) {
            self->pinged_ = false;
        } else if (!self->pinged_) {
            self->pinged_ = true;
            self->ws_.async_ping({}, [self](beast::error_code) {});
        } else {
            self->close();
            return;
        }
        self->watchIdle();
    });
}

void WsSession::trimWhenQuiet() {
    // Armed at most once per look, not per frame: a timer costs a system call.
    if (trimArmed_) return;
    trimArmed_ = true;
    sentAtLook_ = sentSinceTrim_;
    trim_.expires_after(kQuietBeforeTrim);
    trim_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (ec || !self || self->closed_) return;
        self->trimArmed_ = false;
        if (self->sentSinceTrim_ == self->sentAtLook_ && self->queue_.empty()) {
            platform::releaseFreeMemory();
            self->sentSinceTrim_ = 0;
        } else {
            self->trimWhenQuiet();  // still busy: look again later
        }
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
        ++self->sentSinceTrim_;
        if (!self->queue_.empty()) {
            self->write();
        } else if (std::exchange(self->backlog_, 0) >= kLargeBacklog) {
            // A burst of replies is out: its frames are free.
            platform::releaseFreeMemory();
            self->sentSinceTrim_ = 0;
        } else if (self->sentSinceTrim_ >= kLargeBacklog) {
            self->trimWhenQuiet();
        }
    });
}

}  // namespace telvik::shell
