/*
 * Judges a request in a fixed order, host, then origin, then token, and the first failing test
 * sets the verdict. The token is therefore not compared for a request from a foreign host or
 * origin. The functions keep no state: the port and token in the policy drive both the checks and
 * the cookie text, so the cookie that setCookie writes is the one decide looks up.
 */
#include "shell/access.hpp"

#include "platform/random.hpp"
#include "shell/http_util.hpp"

namespace telvik::shell::access {

namespace {

// Folds only ASCII letters, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "127.0.0.1:<port>" or "localhost:<port>" (host names are case-insensitive).
bool ownAuthority(std::string_view authority, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    // The length test keeps the subtraction from wrapping and demands a name before the port. With
    // port 8080, "localhost:8080" loses its 5-character suffix and leaves "localhost".
    if (authority.size() <= suffix.size() || authority.substr(authority.size() - suffix.size()) != suffix) return false;
    std::string_view name = authority.substr(0, authority.size() - suffix.size());
    return name == "127.0.0.1" || iequals(name, "localhost");
}

}  // namespace

std::string cookieName(std::uint16_t port) { return "TELVIK_TOKEN_" + std::to_string(port); }

std::string ownOrigin(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

std::string setCookie(const Policy& policy) {
    return cookieName(policy.port) + "=" + policy.token + "; Path=/; HttpOnly; SameSite=Strict";
}

Decision decide(const Policy& policy, const Request& request) {
    Decision d;
    if (!request.host || !ownAuthority(*request.host, policy.port)) {
        d.verdict = Verdict::ForeignHost;
        return d;
    }
    if (request.origin) {
        constexpr std::string_view scheme = "http://";
        std::string_view o = *request.origin;
        if (o.substr(0, scheme.size()) != scheme || !ownAuthority(o.substr(scheme.size()), policy.port)) {
            d.verdict = Verdict::ForeignOrigin;
            return d;
        }
    } else if (request.upgrade) {
        // An ordinary request may lack an Origin, but an upgrade without one is refused as
        // foreign.
        d.verdict = Verdict::ForeignOrigin;
        return d;
    }
    bool byCookie = false;
    if (request.cookieHeader) {
        auto v = http::cookieValue(*request.cookieHeader, cookieName(policy.port));
        byCookie = v && platform::constantTimeEqual(*v, policy.token);
    }
    // Evaluated even when the cookie already matched, so a request carrying both still reports
    // byQuery.
    d.byQuery = request.queryToken && platform::constantTimeEqual(std::string(*request.queryToken), policy.token);
    d.verdict = byCookie || d.byQuery ? Verdict::Allow : Verdict::NoToken;
    return d;
}

int statusOf(Verdict v) {
    switch (v) {
    case Verdict::Allow: return 200;
    case Verdict::ForeignHost: return 403;
    case Verdict::ForeignOrigin: return 403;
    case Verdict::NoToken: return 401;
    }
    // Reached only by a value outside the enumeration, which is refused.
    return 403;
}

const char* reasonOf(Verdict v) {
    switch (v) {
    case Verdict::Allow: return "";
    case Verdict::ForeignHost: return "forbidden host";
    case Verdict::ForeignOrigin: return "forbidden origin";
    case Verdict::NoToken: return "access token required";
    }
    return "forbidden";
}

}  // namespace telvik::shell::access
