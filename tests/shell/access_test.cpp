// The access decision on its own: Host, Origin, token by address or by cookie.
#include "shell/access.hpp"

#include <gtest/gtest.h>

using namespace telvik::shell::access;

// Feeds hand-made requests to decide() without a server. Most refused rows differ from an allowed
// one in a single point, so a wrong verdict points at the rule that broke. The status codes and
// the cookie text are checked at the end.
TEST(Access, Decisions) {
    const Policy policy{std::string(64, 'a'), 4242};
    const std::string token = policy.token;
    // The foreign pair in front makes sure that the token is found among several cookies, not just
    // at the start of the header.
    const std::string cookie = "x=1; TELVIK_TOKEN_4242=" + token;
    // The requests hold views: every text they see lives as long as the table.
    const std::string wrongToken = "TELVIK_TOKEN_4242=" + std::string(64, 'b');
    // The right token under the name of port 4243: it must not open port 4242, because the port is
    // part of the cookie's name.
    const std::string otherRun = "TELVIK_TOKEN_4243=" + token;
    const std::string noPort = "TELVIK_TOKEN=" + token;
    // 63 of the 64 characters, so a comparison that accepts a partial match would show.
    const std::string shortToken = token.substr(1);
    // The rows fill a request by position: host, origin, cookie, token from the address, and
    // whether it is an upgrade. The last flag matters because an upgrade without an origin is
    // refused, while a plain request without one is allowed.
    struct Case {
        const char* what;
        Request request;
        Verdict verdict;
        bool byQuery;
    } cases[] = {
        {"cookie", {"127.0.0.1:4242", std::nullopt, cookie, std::nullopt, false}, Verdict::Allow, false},
        {"token in the address", {"127.0.0.1:4242", std::nullopt, std::nullopt, token, false}, Verdict::Allow, true},
        {"localhost in any case", {"LocalHost:4242", std::nullopt, cookie, std::nullopt, false}, Verdict::Allow, false},
        {"own origin", {"127.0.0.1:4242", "http://127.0.0.1:4242", cookie, std::nullopt, true}, Verdict::Allow, false},
        {"origin by name", {"localhost:4242", "http://localhost:4242", cookie, std::nullopt, true}, Verdict::Allow, false},
        {"no host", {std::nullopt, std::nullopt, cookie, std::nullopt, false}, Verdict::ForeignHost, false},
        {"foreign name", {"evil.example:4242", std::nullopt, cookie, std::nullopt, false}, Verdict::ForeignHost, false},
        {"name ending like ours", {"x127.0.0.1:4242", std::nullopt, cookie, std::nullopt, false}, Verdict::ForeignHost, false},
        {"other port", {"127.0.0.1:4243", std::nullopt, cookie, std::nullopt, false}, Verdict::ForeignHost, false},
        {"no port", {"127.0.0.1", std::nullopt, cookie, std::nullopt, false}, Verdict::ForeignHost, false},
        {"foreign origin", {"127.0.0.1:4242", "http://evil.example", cookie, std::nullopt, false}, Verdict::ForeignOrigin, false},
        {"origin of another port", {"127.0.0.1:4242", "http://127.0.0.1:1", cookie, std::nullopt, false}, Verdict::ForeignOrigin, false},
        {"https origin", {"127.0.0.1:4242", "https://127.0.0.1:4242", cookie, std::nullopt, false}, Verdict::ForeignOrigin, false},
        {"file origin", {"127.0.0.1:4242", "null", cookie, std::nullopt, false}, Verdict::ForeignOrigin, false},
        {"upgrade without origin", {"127.0.0.1:4242", std::nullopt, cookie, std::nullopt, true}, Verdict::ForeignOrigin, false},
        {"no token", {"127.0.0.1:4242", std::nullopt, std::nullopt, std::nullopt, false}, Verdict::NoToken, false},
        {"wrong token", {"127.0.0.1:4242", std::nullopt, wrongToken, std::nullopt, false}, Verdict::NoToken, false},
        {"another run's cookie", {"127.0.0.1:4242", std::nullopt, otherRun, std::nullopt, false}, Verdict::NoToken, false},
        {"cookie without port", {"127.0.0.1:4242", std::nullopt, noPort, std::nullopt, false}, Verdict::NoToken, false},
        {"short token", {"127.0.0.1:4242", std::nullopt, std::nullopt, shortToken, false}, Verdict::NoToken, false},
    };
    for (const auto& c : cases) {
        Decision d = decide(policy, c.request);
        EXPECT_EQ(d.verdict, c.verdict) << c.what;
        // How the token came in is compared for allowed requests only; in the refused rows the
        // value is a filler.
        if (d.allowed()) EXPECT_EQ(d.byQuery, c.byQuery) << c.what;
    }
    // A missing token is answered 401, a request for a foreign host 403.
    EXPECT_EQ(statusOf(Verdict::NoToken), 401);
    EXPECT_EQ(statusOf(Verdict::ForeignHost), 403);
    // Compared as a whole, since each attribute counts: HttpOnly hides the cookie from page
    // scripts, and SameSite=Strict keeps browsers from sending it with requests that other sites
    // cause.
    EXPECT_EQ(setCookie(policy), "TELVIK_TOKEN_4242=" + token + "; Path=/; HttpOnly; SameSite=Strict");
}
