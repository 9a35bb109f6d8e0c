// The reply rules of page messages: a failure stays a failure whatever its text.
#include <gtest/gtest.h>

#include <optional>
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

TEST(ReplyRules, ReplyFrameIsTheReplyEnvelopeWithTheRequestsId) {
    struct Case {
        const char* what;
        Message request;
        Result result;
        std::optional<long long> id;
        std::string frame;
    } cases[] = {
        {"value", {"GetDeviceList", std::nullopt}, Result::reply("{\"a\":[1,2]}"), 7,
         R"({"id":7,"name":"GetDeviceList.callback","payload":{"a":[1,2]}})"},
        {"failure", {"AddMacro", "{}"}, Result::error("\"taken\"", "taken"), -3,
         R"({"id":-3,"name":"error","payload":"taken"})"},
        {"no id", {"AddMacro", "{}"}, Result::reply("true"), std::nullopt, R"({"name":"AddMacro.callback","payload":true})"},
        {"no value", {"AddMacro", "{}"}, Result::none(), 12, R"({"id":12})"},
        {"no value, no id", {"AddMacro", "{}"}, Result::none(), std::nullopt, ""},
        // A page's name is text of the page's: escaped as any string, the suffix after it.
        {"name to escape", {"a\"b<\\", std::nullopt}, Result::reply("1"), 1,
         R"({"id":1,"name":"a\"b\u003c\\.callback","payload":1})"},
        {"largest id", {"X", std::nullopt}, Result::reply("0"), 9223372036854775807LL,
         R"({"id":9223372036854775807,"name":"X.callback","payload":0})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telvik::shell::replyFrame(c.request, c.result, c.id, [](const std::string&) {}), c.frame) << c.what;
        // The same text as the envelope of the reply the rules give.
        if (auto reply = telvik::shell::replyFor(c.request, c.result, {}))
            EXPECT_EQ(telvik::shell::encodeEnvelope(*reply, c.id), c.frame) << c.what;
    }
}
