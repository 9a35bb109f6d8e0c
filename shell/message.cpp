#include "shell/message.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace telvik::shell {

Logger stderrLogger() {
    return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

std::string describe(const Message& message) {
    return "{Name:" + message.name + " Payload:" + message.payload.value_or("") + "}";
}

std::optional<Message> replyFor(const Message& request, const Result& result, const Logger& log) {
    if (!result.failure.empty() && log) log("handling message " + describe(request) + " failed: " + result.failure);
    if (!result.value) return std::nullopt;
    if (!result.failure.empty()) return Message{"error", result.value};
    return Message{request.name + ".callback", result.value};
}

std::string encodeEnvelope(const Message& message, std::optional<long long> id) {
    std::string out = "{";
    if (id) out += "\"id\":" + std::to_string(*id) + ",";
    out += "\"name\":";
    out += nlohmann::json(message.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (message.payload) {
        out += ",\"payload\":";
        out += *message.payload;
    }
    out += "}";
    return out;
}

}  // namespace telvik::shell
