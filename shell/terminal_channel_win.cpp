// The terminal channel on Windows: not offered. telvikctl is not built for Windows (its link
// to a running instance is a unix socket in the user's runtime folder), so nothing would
// connect; open() says so and the program runs without it.
#include "shell/terminal_channel.hpp"

namespace telvik::shell {

struct TerminalChannel::Impl {};

std::unique_ptr<TerminalChannel> TerminalChannel::open(Options, std::string& error) {
    error = "telvikctl is not available on Windows";
    return nullptr;
}

TerminalChannel::~TerminalChannel() = default;

void TerminalChannel::broadcast(const Message&) {}

void TerminalChannel::close() {}

}  // namespace telvik::shell
