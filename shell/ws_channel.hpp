// The WebSocket that carries one page's frames: text frames in, queued frames out in order.
// A page that stops reading is dropped once too many frames wait for it; a page that stays
// silent is pinged after half the idle time and dropped when it still says nothing.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <utility>  // Boost.Asio uses std::exchange without including it

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "shell/page_frame.hpp"

namespace telvik::shell {

class WsSession;

// A page channel's socket. Bound to the I/O context's own executor type rather than the
// type-erased default: every read and write of every frame would otherwise copy and destroy
// a polymorphic executor. On Windows the channel keeps the HTTP socket's own type: moving a socket to a socket of
// another type releases it from the I/O completion port, which not every system offers
// (Windows before 8.1, Wine).
#ifdef _WIN32
using ChannelSocket = boost::asio::ip::tcp::socket;
using ChannelTimer = boost::asio::steady_timer;
#else
using ChannelSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;
using ChannelTimer = boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                                       boost::asio::wait_traits<std::chrono::steady_clock>,
                                                       boost::asio::io_context::executor_type>;
#endif

constexpr std::size_t kMaxChannelMessage = 16u << 20;  // a page message (a whole profile fits easily)

// How a page's channel reads frames: the session reads its socket with these, the frame fuzz
// target reads from memory through the same stream type over a memory stream.
template <class NextLayer>
void limitChannelReading(boost::beast::websocket::stream<NextLayer>& ws) {
    ws.read_message_max(kMaxChannelMessage);
}
// What one message just read gives the host: its text, nothing for a binary message (pages
// send only text). The buffer is emptied either way.
std::optional<std::string> takeChannelMessage(bool gotText, boost::beast::flat_buffer& buffer);

// Where a session reports; every call runs on the I/O thread.
class ChannelHost {
public:
    virtual ~ChannelHost() = default;
    virtual void attach(const std::shared_ptr<WsSession>& s) = 0;
    virtual void detach(const std::shared_ptr<WsSession>& s) = 0;
    virtual void onFrame(const std::shared_ptr<WsSession>& s, const std::string& text) = 0;
};

class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    static constexpr std::size_t kMaxQueued = 20000;     // frames waiting for a page that stopped reading
    // A backlog this long, once sent, leaves enough freed memory to hand back to the system.
    static constexpr std::size_t kLargeBacklog = 1024;
    static constexpr std::chrono::seconds kIdleTimeout{300};
    // Many small replies, each sent as it came, leave freed memory too: once they stop for
    // this long, it is handed back.
    static constexpr std::chrono::milliseconds kQuietBeforeTrim{500};

    WsSession(ChannelHost& host, ChannelSocket&& socket, std::string window)
        : host_(host), ws_(std::move(socket)), idle_(ws_.get_executor()), trim_(ws_.get_executor()),
          window_(std::move(window)) {}

    const std::string& window() const { return window_; }

    // Completes the upgrade the request asked for.
    void start(boost::beast::http::request<boost::beast::http::string_body> req);
    // I/O thread only.
    void send(Frame frame);
    void close();

private:
    void read();
    void write();
    void watchIdle();
    void trimWhenQuiet();

    ChannelHost& host_;
    boost::beast::websocket::stream<ChannelSocket> ws_;
    ChannelTimer idle_;
    ChannelTimer trim_;
    std::string window_;
    boost::beast::flat_buffer buffer_;
    std::deque<Frame> queue_;
    std::size_t backlog_ = 0;  // the longest queue since it was last empty
    std::size_t sentSinceTrim_ = 0;  // frames sent since the memory was last handed back
    std::size_t sentAtLook_ = 0;     // that count when the quiet watch was armed
    bool trimArmed_ = false;
    bool accepted_ = false;
    bool closed_ = false;
    bool heard_ = false;   // a frame came since the last look of the idle watch
    bool pinged_ = false;  // the idle watch pinged and waits for an answer
};

}  // namespace telvik::shell
