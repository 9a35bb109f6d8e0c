// The browser shell's reading of one HTTP request from its socket: the bytes go through the
// parser under the server's limits, fed in pieces as a socket delivers them, and a request
// that parses is taken apart as the server takes it (target, access decision, upgrade).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <boost/beast/websocket/rfc6455.hpp>

#include "shell/access.hpp"
#include "shell/http_request.hpp"
#include "shell/http_util.hpp"

namespace beast = boost::beast;
namespace shell = telvik::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks how much the socket hands over at a time (0: all at once).
    const std::size_t piece = data[0] == 0 ? size : data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    // A connection may carry several requests; each gets a fresh parser, as in the server.
    const shell::access::Policy policy{"0123456789abcdef", 8080};
    while (!rest.empty()) {
        shell::RequestParser parser;
        shell::http::limitRequest(parser);
        parser.eager(true);
        beast::error_code ec;
        std::size_t used = 0;
        std::size_t offered = std::min(piece, rest.size());
        while (!parser.is_done()) {
            const std::size_t n = parser.put(boost::asio::buffer(rest.data() + used, offered - used), ec);
            used += n;
            if (ec == beast::http::error::need_more || (!ec && n == 0)) {
                if (offered == rest.size()) {
                    parser.put_eof(ec);
                    if (ec) return 0;
                    break;
                }
                offered = std::min(offered + piece, rest.size());
                ec = {};
                continue;
            }
            if (ec) return 0;
        }
        if (!parser.is_done()) return 0;
        rest.remove_prefix(used);

        shell::HttpRequest req = parser.release();
        const bool upgrade = beast::websocket::is_upgrade(req);
        const auto target = shell::http::parseTarget(std::string_view(req.target().data(), req.target().size()));
        (void)shell::access::decide(policy, shell::http::accessRequest(req, target, upgrade));
        (void)req.keep_alive();
        if (used == 0) return 0;  // nothing consumed: the next round would read the same bytes
    }
    return 0;
}
