// The browser shell's reading of a page's WebSocket frames: after the upgrade, the bytes a
// page sends are read by the same stream type the channel uses, under the channel's limits,
// from a memory stream instead of a socket, and each message is taken as the channel takes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>  // Boost.Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "shell/http_request.hpp"
#include "shell/ws_channel.hpp"

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace shell = telvik::shell;

namespace {

// The upgrade a page's bridge script asks for.
shell::HttpRequest upgradeRequest() {
    shell::HttpRequest req{beast::http::verb::get, "/__shell/ws?window=main", 11};
    req.set(beast::http::field::host, "127.0.0.1:8080");
    req.set(beast::http::field::origin, "http://127.0.0.1:8080");
    req.set(beast::http::field::connection, "Upgrade");
    req.set(beast::http::field::upgrade, "websocket");
    req.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    req.set(beast::http::field::sec_websocket_version, "13");
    return req;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    boost::asio::io_context ioc;
    beast::test::stream local(ioc);
    beast::test::stream page(ioc);
    local.connect(page);
    // The first byte picks how much one read from the socket yields (0: all that is there).
    if (data[0] != 0) local.read_size(data[0]);
    // What the page sent, then the end of the stream after it; answers (the upgrade's, pongs,
    // the close) go to the page's side and are not read.
    local.append(beast::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    local.close_remote();

    websocket::stream<beast::test::stream> ws(std::move(local));
    shell::limitChannelReading(ws);
    beast::error_code ec;
    ws.accept(upgradeRequest(), ec);
    if (ec) return 0;
    beast::flat_buffer buffer;
    for (;;) {
        ws.read(buffer, ec);
        if (ec) break;
        (void)shell::takeChannelMessage(ws.got_text(), buffer);
    }
    return 0;
}
