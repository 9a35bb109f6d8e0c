// The link to a running instance: its terminal channel (shell/terminal_channel.hpp).
#pragma once

#include <memory>

#include "ctl/link.hpp"

namespace telvik::ctl {

// Connects to the channel at `socket` (TerminalChannel::address) and reads the instance's
// hello; null with the reason in `error` when nothing listens there or the peer is not ours.
std::unique_ptr<Link> connectInstance(const std::filesystem::path& socket, std::string& error);

}  // namespace telvik::ctl
