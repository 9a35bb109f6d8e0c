// The WebSocket that carries one page's frames: text frames in, queued frames out in order.
// The session writes its frames itself, each whole (one frame per message, as a server sends
// them: unmasked), and every frame waiting goes out in one gather write: the replies to
// requests read together leave together once they have all been handled. A page that stops
// reading is dropped once too many frames wait for it; a page that stays silent is pinged
// after half the idle time and dropped when it still says nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <utility>  // Boost.Asio uses std::exchange without including it

#include <boost/asio/buffer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "shell/channel_stream.hpp"
#include "shell/page_frame.hpp"

namespace telvik::shell {

class WsSession;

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

// The header of a text frame that carries a whole message from the server (final, unmasked),
// written into `out`; gives its length (2, 4 or 10 bytes).
std::uint8_t textFrameHeader(std::size_t payloadSize, std::array<unsigned char, 10>& out);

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
    // Frames in one write at most: each takes two of the system's 64 gathered pieces.
    static constexpr std::size_t kFramesPerWrite = 32;

    WsSession(ChannelHost& host, ChannelSocket&& socket, std::string window);

    const std::string& window() const { return window_; }

    // Completes the upgrade the request asked for.
    void start(boost::beast::http::request<boost::beast::http::string_body> req);
    // I/O thread only.
    void send(Frame frame);
    void close();

private:
    // A frame waiting, with its frame header.
    struct Outgoing {
        Frame frame;
        std::array<unsigned char, 10> header;
        std::uint8_t headerSize;
    };

    void read();
    void write();
    void wrote(boost::beast::error_code ec);
    void watchIdle();
    void trimWhenQuiet();

    ChannelHost& host_;
    boost::beast::websocket::stream<ChannelStream> ws_;
    ChannelTimer idle_;
    ChannelTimer trim_;
    std::string window_;
    boost::beast::flat_buffer buffer_;
    std::deque<Outgoing> queue_;
    std::vector<boost::asio::const_buffer> gather_;  // the pieces of the write that is out
    std::size_t writing_ = 0;                        // frames in the write that is out
    bool handling_ = false;  // handling frames already read: their replies wait to go out together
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
