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

std::uint8_t textFrameHeader(std::size_t size, std::array<unsigned char, 10>& out) {
    out[0] = 0x81;  // final frame, text
    if (size < 126) {
        out[1] = static_cast<unsigned char>(size);
        return 2;
    }
    if (size <= 0xFFFF) {
        out[1] = 126;
        out[2] = static_cast<unsigned char>(size >> 8);
        out[3] = static_cast<unsigned char>(size);
        return 4;
    }
    out[1] = 127;
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(size) >> (56 - 8 * i));
    return 10;
}

WsSession::WsSession(ChannelHost& host, ChannelSocket&& socket, std::string window)
    : host_(host), ws_(std::move(socket)), idle_(ws_.get_executor()), trim_(ws_.get_executor()),
      window_(std::move(window)) {
    gather_.reserve(2 * kFramesPerWrite);
    // The stream asks for more bytes once those read are used up: the replies to what they
    // held go out now. A write of the stream's own that ended lets the session's go.
    ws_.next_layer().onReadStarts([this] {
        handling_ = false;
        write();
    });
    ws_.next_layer().onStreamWriteEnded([this] { write(); });
}

void WsSession::start(beast::http::request<beast::http::string_body> req) {
    // The handshake keeps the stream's own time limit. The idle watch is ours: the stream's
    // re-arms a timer on every frame read, a system call per message.
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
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
        self->write();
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
    Outgoing& out = queue_.emplace_back();
    out.headerSize = textFrameHeader(frame->size(), out.header);
    out.frame = std::move(frame);
    backlog_ = std::max(backlog_, queue_.size());
    // While frames already read are handled, their replies gather (up to a write's worth).
    if (!handling_ || queue_.size() - writing_ >= kFramesPerWrite) write();
}

void WsSession::close() {
    if (closed_) return;
    closed_ = true;
    idle_.cancel();
    trim_.cancel();
    beast::error_code ec;
    ws_.next_layer().next_layer().shutdown(tcp::socket::shutdown_both, ec);
    ws_.next_layer().next_layer().close(ec);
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
        self->handling_ = true;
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
            self->ws_.async_ping({}, [](beast::error_code) {});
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
    // One write out at a time, never beside one of the stream's own (a pong, the closing
    // frame), and nothing after the closing frame.
    if (writing_ || closed_ || !accepted_ || queue_.empty() || ws_.next_layer().streamWriting() || !ws_.is_open())
        return;
    gather_.clear();
    for (const Outgoing& out : queue_) {
        if (writing_ == kFramesPerWrite) break;
        gather_.emplace_back(out.header.data(), out.headerSize);
        gather_.emplace_back(out.frame->data(), out.frame->size());
        ++writing_;
    }
    ws_.next_layer().sessionWriteStarts();
    net::async_write(ws_.next_layer().next_layer(), gather_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->wrote(ec); });
}

void WsSession::wrote(beast::error_code ec) {
    const std::size_t sent = std::exchange(writing_, 0);
    if (ec) {
        queue_.clear();
        close();
        ws_.next_layer().sessionWriteEnded();
        return;
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
    sentSinceTrim_ += sent;
    // A write of the stream's that waited goes first; the session's next follows when it ends.
    ws_.next_layer().sessionWriteEnded();
    if (!queue_.empty()) {
        if (!handling_ || queue_.size() >= kFramesPerWrite) write();
    } else if (std::exchange(backlog_, 0) >= kLargeBacklog) {
        // A burst of replies is out: its frames are free.
        platform::releaseFreeMemory();
        sentSinceTrim_ = 0;
    } else if (sentSinceTrim_ >= kLargeBacklog) {
        trimWhenQuiet();
    }
}

}  // namespace telvik::shell
