// The socket under a page's WebSocket stream. The stream writes its own frames through it
// (the handshake's answer, pongs, pings, the closing frame); the session writes its messages
// past the stream, straight to the socket, many of them in one gather write. The two never
// interleave on the wire: a write of the stream's that comes while the session's is out waits
// for it, and the session starts a write only while none of the stream's is out (it hears
// when that one ends). The stream also says when it has used every byte read so far and asks
// the socket for more: the moment the requests read together have all been handled, so that
// their replies can leave together.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>  // Boost.Asio uses std::exchange without including it

#include <boost/asio/async_result.hpp>
#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace telvik::shell {

// A page channel's socket. Bound to the I/O context's own executor type rather than the
// type-erased default: every read and write of every frame would otherwise copy and destroy
// a polymorphic executor. On Windows the channel keeps the HTTP socket's own type: moving a
// socket to a socket of another type releases it from the I/O completion port, which not
// every system offers (Windows before 8.1, Wine).
#ifdef _WIN32
using ChannelSocket = boost::asio::ip::tcp::socket;
using ChannelTimer = boost::asio::steady_timer;
#else
using ChannelSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;
using ChannelTimer = boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                                       boost::asio::wait_traits<std::chrono::steady_clock>,
                                                       boost::asio::io_context::executor_type>;
#endif

class ChannelStream {
public:
    using executor_type = ChannelSocket::executor_type;
    using next_layer_type = ChannelSocket;

    explicit ChannelStream(ChannelSocket&& socket) : socket_(std::move(socket)) {}

    executor_type get_executor() noexcept { return socket_.get_executor(); }
    ChannelSocket& next_layer() noexcept { return socket_; }

    // Called as the stream is about to read from the socket, and as a write of the stream's
    // ends. Set once, before the stream is used.
    void onReadStarts(std::function<void()> fn) { readStarts_ = std::move(fn); }
    void onStreamWriteEnded(std::function<void()> fn) { streamWriteEnded_ = std::move(fn); }

    // The session's own writes, around its write to next_layer().
    bool streamWriting() const { return streamWrites_ > 0 || static_cast<bool>(waiting_); }
    void sessionWriteStarts() { sessionWriting_ = true; }
    void sessionWriteEnded() {
        sessionWriting_ = false;
        if (waiting_) std::exchange(waiting_, nullptr)();
    }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        if (readStarts_) readStarts_();
        return socket_.async_read_some(buffers, std::forward<Token>(token));
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const Buffers& b) {
                if (!sessionWriting_) {
                    startStreamWrite(b, std::move(handler));
                    return;
                }
                // Kept until the session's write ends; the stream writes one thing at a time,
                // so at most one waits.
                auto op = std::make_shared<decltype(handler)>(std::move(handler));
                waiting_ = [this, b, op] { startStreamWrite(b, std::move(*op)); };
            },
            token, buffers);
    }

private:
    template <class Buffers, class Handler>
    void startStreamWrite(const Buffers& b, Handler&& handler) {
        ++streamWrites_;
        socket_.async_write_some(b, [this, alive = std::weak_ptr<const bool>(alive_),
                                     h = std::forward<Handler>(handler)](boost::system::error_code ec, std::size_t n) mutable {
            --streamWrites_;
            h(ec, n);  // a stream writing on goes on from here, so the count is back up
            // The handler may have let go of the last owner of the session, and so of this.
            if (alive.expired()) return;
            if (streamWrites_ == 0 && streamWriteEnded_) streamWriteEnded_();
        });
    }

    ChannelSocket socket_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);  // gone with this
    std::function<void()> readStarts_;
    std::function<void()> streamWriteEnded_;
    std::function<void()> waiting_;  // the stream's write that waits for the session's
    int streamWrites_ = 0;
    bool sessionWriting_ = false;
};

// The closing handshake's end, on the socket itself.
template <class Handler>
void async_teardown(boost::beast::role_type role, ChannelStream& stream, Handler&& handler) {
    boost::beast::websocket::async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}
inline void teardown(boost::beast::role_type role, ChannelStream& stream, boost::system::error_code& ec) {
    boost::beast::websocket::teardown(role, stream.next_layer(), ec);
}

}  // namespace telvik::shell
