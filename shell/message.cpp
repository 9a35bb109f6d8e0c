/*
 * Builds the JSON frames sent to pages and the log lines about them. A handler's Result reaches a
 * page through replyFor as a Message or through replyFrame as finished text; both log a failure
 * first and follow the same naming rules, so a change to one belongs in the other. envelope does
 * the writing for replyFrame and encodeEnvelope.
 */
#include "shell/message.hpp"

#include <cstdio>

#include "codec/json_writer.hpp"

namespace telvik::shell {

Logger stderrLogger() {
    return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

std::string cutForLog(std::string_view text) {
    constexpr std::size_t kMax = 300;
    if (text.size() <= kMax) return std::string(text);
    // Index 300 exists because the text is longer than that. If a two-byte character fills bytes
    // 299 and 300, end steps back to 299 and the character is left out whole; the size appended is
    // that of the full text.
    std::size_t end = kMax;
    // Never split a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string describe(const Message& message) {
    return cutForLog("{Name:" + message.name + " Payload:" + message.payload.value_or("") + "}");
}

namespace {

// An empty logger means silence. Only the request is cut here; the failure text is logged in full.
void logFailure(const Message& request, const Result& result, const Logger& log) {
    if (result.isFailure() && log)
        log("handling message " + describe(request) + " failed: " +
            (result.failure.empty() ? std::string("(no failure text)") : result.failure));
}

// {"id":n,"name":"<name><suffix>","payload":<payload>} written in one go: the payload, which
// can be long (the device list), is copied once, straight into the frame.
std::string envelope(std::string_view name, std::string_view suffix, const std::string* payload,
                     std::optional<long long> id) {
    codec::JsonWriter w;
    w.out().reserve(48 + name.size() + suffix.size() + (payload ? payload->size() : 0));
    w.raw("{");
    if (id) {
        w.raw("\"id\":");
        w.number(static_cast<std::int64_t>(*id));
        w.raw(",");
    }
    // The payload is inserted unchecked, so it must already be valid JSON; the name is escaped by
    // the writer. A null payload leaves the key out, which differs from a payload of "null".
    w.raw("\"name\":");
    w.string(name);
    if (!suffix.empty()) {
        // Inside the name's closing quote; the suffix is plain text of ours (".callback").
        w.out().pop_back();
        w.raw(suffix);
        w.raw("\"");
    }
    if (payload) {
        w.raw(",\"payload\":");
        w.raw(*payload);
    }
    w.raw("}");
    return w.take();
}

}  // namespace

std::optional<Message> replyFor(const Message& request, const Result& result, const Logger& log) {
    logFailure(request, result, log);
    // Comes after the logging, so a failure without a value still leaves a trace.
    if (!result.value) return std::nullopt;
    if (result.isFailure()) return Message{"error", result.value};
    return Message{request.name + ".callback", result.value};
}

std::string encodeEnvelope(const Message& message, std::optional<long long> id) {
    return envelope(message.name, {}, message.payload ? &*message.payload : nullptr, id);
}

std::string replyFrame(const Message& request, const Result& result, std::optional<long long> id, const Logger& log) {
    logFailure(request, result, log);
    if (result.value) {
        if (result.isFailure()) return envelope("error", {}, &*result.value, id);
        return envelope(request.name, ".callback", &*result.value, id);
    }
    // No value but an id: the bare id goes out even after a failure, so the page is not left
    // waiting.
    if (id) return "{\"id\":" + std::to_string(*id) + "}";
    return {};
}

}  // namespace telvik::shell
