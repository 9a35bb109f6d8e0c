// The demo control channel's serving: one command line to one reply line, over the local
// endpoint (platform/local_server.hpp); the commands are control_commands.cpp's.
#include "demo/control_channel.hpp"

#include "platform/line_reader.hpp"

namespace telvik::demo {

std::string DemoControl::start(const std::filesystem::path& path) {
    std::string error = server_.start({path, "telvik-control", kMaxConnections, platform::LocalServer::WhenFull::Wait,
                                       [this](platform::LocalConnection& c) { serveLines(c); }});
    return error.empty() ? error : "control channel: " + error;
}

void DemoControl::serveLines(platform::LocalConnection& connection) {
    platform::LineReader lines(connection, kMaxLine);
    for (std::string line; lines.next(line) == platform::LineReader::Result::Line;) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!connection.sendAll(handle(line) + "\n")) return;
    }
}

}  // namespace telvik::demo
