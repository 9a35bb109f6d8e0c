/*
 * Turns a handler's Result into the text that goes back to the page. replyFrame asks replyFor
 * whether there is a message to send and encodes it with encodeEnvelope; replyFor logs a failure
 * on the way, shortened by describe and cutForLog. Nothing here keeps state between calls.
 */
#include "shell/message.hpp"

#include <charconv>
#include <cstdio>

#include "codec/json_writer.hpp"

namespace telvik::shell {

Logger stderrLogger() {
    return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

std::string cutForLog(std::string_view text) {
    constexpr std::size_t kMax = 300;
    if (text.size() <= kMax) return std::string(text);
    // text[end] is the first byte left out. If it continues a character, the cut moves back to
    // that character's first byte: a three-byte character at 299 to 301 gives end 299 and is
    // dropped whole.
    std::size_t end = kMax;
    // Never split a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string describe(const Message& message) {
    return cutForLog("{Name:" + message.name + " Payload:" + message.payload.value_or("") + "}");
}

std::optional<Message> replyFor(const Message& request, const Result& result, const Logger& log) {
    if (result.isFailure() && log)
        log("handling message " + describe(request) + " failed: " +
            (result.failure.empty() ? std::string("(no failure text)") : result.failure));
    if (!result.value) return std::nullopt;
    if (result.isFailure()) return Message{"error", result.value};
    return Message{request.name + ".callback", result.value};
}

std::string encodeEnvelope(const Message& message, std::optional<long long> id) {
    std::string out;
    out.reserve(40 + message.name.size() + (message.payload ? message.payload->size() : 0));
    out += '{';
    if (id) {
        // A 64-bit number takes at most 20 characters with its sign, so to_chars has room and its
        // error code needs no check.
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, *id).ptr;
        out += "\"id\":";
        out.append(digits, end);
        out += ',';
    }
    out += "\"name\":";
    out += codec::quote(message.name);
    if (message.payload) {
        out += ",\"payload\":";
        // The payload is JSON text already, so quoting it would turn an object into a string.
        out += *message.payload;
    }
    out += "}";
    return out;
}

std::string replyFrame(const Message& request, const Result& result, std::optional<long long> id, const Logger& log) {
    if (std::optional<Message> reply = replyFor(request, result, log)) return encodeEnvelope(*reply, id);
    if (id) return "{\"id\":" + std::to_string(*id) + "}";
    return {};
}

}  // namespace telvik::shell
