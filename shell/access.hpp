// Who may use the shell's pages and channel: the decision on one request, kept apart from
// HTTP so every shell that serves pages to a browser engine asks the same question.
//
// A request must name this server as its Host (127.0.0.1:<port> or localhost:<port>, so a
// foreign name that resolves to loopback gets nothing), carry an Origin of this server when
// it carries one (a WebSocket upgrade must), and carry the per-run token, either in the
// address (traded for the cookie) or as the cookie. The cookie's name holds the port, so two
// runs, or another local server, never read or overwrite each other's token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvik::shell::access {

struct Policy {
    std::string token;
    std::uint16_t port = 0;
};

// What the decision reads from one request; absent headers are nullopt.
struct Request {
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> cookieHeader;
    std::optional<std::string_view> queryToken;  // the "token" query parameter, decoded
    bool upgrade = false;                          // a WebSocket upgrade
};

enum class Verdict { Allow, ForeignHost, ForeignOrigin, NoToken };

struct Decision {
    Verdict verdict = Verdict::NoToken;
    bool byQuery = false;  // allowed by the token in the address: answer with the cookie
    bool allowed() const { return verdict == Verdict::Allow; }
};

Decision decide(const Policy& policy, const Request& request);

// The HTTP status and the short text that refuse a request.
int statusOf(Verdict v);
const char* reasonOf(Verdict v);

std::string cookieName(std::uint16_t port);
// The Set-Cookie value that hands the token to a page.
std::string setCookie(const Policy& policy);
// The origin the shell writes into its address file and expects from its pages.
std::string ownOrigin(std::uint16_t port);

}  // namespace telvik::shell::access
