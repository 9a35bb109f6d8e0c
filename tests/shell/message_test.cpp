// The reply rules of page messages: a failure stays a failure whatever its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/message.hpp"

using telvik::shell::Message;
using telvik::shell::Result;

TEST(ReplyRules, FailureStaysAFailureWhateverItsText) {
    struct Case {
        const char* what;
        Result result;
        const char* replyName;  // nullptr: no reply
        bool logged;
    } cases[] = {
        {"value", Result::reply("true"), "AddMacro.callback", false},
        {"failure with text", Result::error("\"taken\"", "taken"), "error", true},
        // A language without the failure's key gives an empty text.
        {"failure with empty text", Result::error("\"\"", ""), "error", true},
        {"failure without value", Result::failed(""), nullptr, true},
        {"nothing", Result::none(), nullptr, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> logs;
        auto reply = telvik::shell::replyFor(Message{"AddMacro", "{}"}, c.result,
                                             [&](const std::string& line) { logs.push_back(line); });
        if (c.replyName) {
            ASSERT_TRUE(reply) << c.what;
            EXPECT_EQ(reply->name, c.replyName) << c.what;
            EXPECT_EQ(reply->payload, c.result.value) << c.what;
        } else {
            EXPECT_FALSE(reply) << c.what;
        }
        EXPECT_EQ(logs.size(), c.logged ? 1u : 0u) << c.what;
    }
}
