// The envelope every page message, reply and event travels in: {"name", "payload"}, the
// payload any JSON value and left out when there is none.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace telvik::shell {

// Writes one log line (without the trailing newline).
using Logger = std::function<void(const std::string& line)>;

// A logger on the standard error stream.
Logger stderrLogger();

struct Message {
    std::string name;
    std::optional<std::string> payload;  // the payload's JSON text; absent when the key is missing
};

// What a handler gives back: a value (JSON text), a failure, both, or neither. A failure is
// a failure by its flag, not by its text: a language without the text's key gives "".
struct Result {
    std::optional<std::string> value;
    std::string failure;
    bool failedFlag = false;

    static Result reply(std::string json) { return {std::move(json), {}, false}; }
    static Result error(std::string json, std::string why) { return {std::move(json), std::move(why), true}; }
    static Result none() { return {}; }
    static Result failed(std::string why) { return {std::nullopt, std::move(why), true}; }

    bool isFailure() const { return failedFlag || !failure.empty(); }
};

// The reply rules: a value without failure is "<name>.callback"; a value with a failure is
// "error" (and logged); no value means no reply (a failure is only logged).
std::optional<Message> replyFor(const Message& request, const Result& result, const Logger& log);

// A text as it goes into the log: cut to a few hundred bytes, so a hostile or huge message
// cannot flood it.
std::string cutForLog(std::string_view text);

// "{Name:GetDPI Payload:{...}}": how a request appears in the log (cut as above).
std::string describe(const Message& message);

// {"name":...,"payload":...} with an optional leading "id" (the page's request number).
std::string encodeEnvelope(const Message& message, std::optional<long long> id = std::nullopt);

// The frame that answers a page's request: its reply (see replyFor) with the request's id;
// without a reply but with an id, {"id":n} alone, so the page can drop its callback; else
// empty (nothing is sent).
std::string replyFrame(const Message& request, const Result& result, std::optional<long long> id, const Logger& log);

}  // namespace telvik::shell
