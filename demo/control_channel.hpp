// The test control channel of demo mode: a local endpoint through which a test plugs and
// unplugs emulated devices, presses their buttons, injects faults and reads their flash and
// state. It exists only in demo mode. The protocol is described at the top of
// control_commands.cpp.
//
// Transport: platform/local_endpoint.hpp, with "telvik-control" as the address file's first
// word. Linux: a unix stream socket at the -control path, bits 0600, and only peers of the
// same user are served. Windows (where Wine offers no unix sockets): a TCP port on 127.0.0.1
// chosen by the system, announced in a file at the -control path that holds one line
// "telvik-control 127.0.0.1 <port> <secret>" (the secret: 32 random hex digits, new for each
// start). A client connects to that port and sends the secret as its first line; a
// connection whose first line is not the secret is closed unanswered, so only a process that
// can read the file (the user's own folder) can use the channel. Then the lines are as on
// Linux. The file is removed when the channel stops.
#pragma once

#include <filesystem>
#include <string>

#include "demo/demo_devices.hpp"
#include "platform/local_server.hpp"

namespace telvik::demo {

class DemoControl {
public:
    // Connections served at once; one more waits until one of them ends.
    static constexpr std::size_t kMaxConnections = 32;
    // A command line is never this long.
    static constexpr std::size_t kMaxLine = 1u << 20;

    explicit DemoControl(DemoDevices& devices) : devices_(devices) {}
    ~DemoControl() { stop(); }
    DemoControl(const DemoControl&) = delete;
    DemoControl& operator=(const DemoControl&) = delete;

    // Listens at `path` (a socket with bits 0600; an old socket there is replaced, any other
    // file is refused; on Windows the address file, see above). Empty text on success.
    std::string start(const std::filesystem::path& path);
    // Closes the endpoint and every connection.
    void stop() { server_.stop(); }

    // One command line to its reply line (without the newline).
    std::string handle(const std::string& line);

private:
    void serveLines(platform::LocalConnection& connection);

    DemoDevices& devices_;
    platform::LocalServer server_;
};

}  // namespace telvik::demo
