// A small blocking HTTP and WebSocket client for tests and benchmarks of the browser shell:
// it talks to the shell exactly as a browser page does. Compiled once, in the tests' support
// library, so the units that use it do not compile Beast.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace telvik::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    int status = 0;  // 0: no answer
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
};

HttpReply httpGet(unsigned short port, const std::string& target, const Headers& headers = {});

class WsClient {
public:
    WsClient();
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    // Connects and upgrades; false (with the HTTP status of a refusal in status()) on failure.
    bool connect(unsigned short port, const std::string& target, const Headers& headers);
    int status() const;

    bool send(const std::string& text);

    // The next text frame, or absent when none arrives in time or the connection ended.
    std::optional<std::string> read(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Reads frames until one contains `needle`.
    std::optional<std::string> readUntil(const std::string& needle,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace telvik::testing
