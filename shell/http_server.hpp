// The HTTP side of the browser shell: a loopback listener that serves the page folder and
// the bridge script to requests the access decision allows, and hands WebSocket upgrades on.
// When the system runs out of descriptors or memory the listener waits before it accepts
// again (rather than retrying at once, which spins while the cause lasts).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <utility>  // Boost.Asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "shell/access.hpp"
#include "shell/http_request.hpp"
#include "shell/message.hpp"

namespace telvik::shell {

struct PageServerConfig {
    std::filesystem::path root;  // the page folder
    std::string mainPath;        // "/app.html"
    std::string bridgePath;      // where the bridge script is served
    std::string bridge;          // its text
    std::string socketPath;      // where pages open their channel
    access::Policy policy;
    std::function<bool(const std::string& window)> isWindow;
    // An allowed upgrade to the channel of `window`.
    std::function<void(boost::beast::tcp_stream&& stream, HttpRequest req, std::string window)> upgrade;
    Logger log;
};

class HttpServer {
public:
    explicit HttpServer(boost::asio::io_context& ioc) : ioc_(ioc), retry_(ioc) {}

    // Binds 127.0.0.1:port (0: any free port); the failure text, or empty.
    std::string listen(std::uint16_t port);
    std::uint16_t port() const;
    // Starts accepting (I/O thread or before it runs).
    void serve(PageServerConfig config);
    void stop();

    // How often the listener has waited for descriptors or memory.
    std::uint64_t backoffs() const { return backoffs_; }

private:
    void accept();
    void backOff();

    boost::asio::io_context& ioc_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
    boost::asio::steady_timer retry_;
    std::shared_ptr<const PageServerConfig> config_;
    std::chrono::milliseconds delay_{0};
    std::atomic<std::uint64_t> backoffs_{0};
};

}  // namespace telvik::shell
