// Where the terminal channel listens on Linux: a socket in the user's private runtime folder.
#include "shell/terminal_channel.hpp"

namespace telvik::shell {

std::filesystem::path TerminalChannel::address(const std::filesystem::path& runtimeFolder,
                                               const std::filesystem::path&, const std::string& name) {
    return runtimeFolder / (name + ".ctl");
}

}  // namespace telvik::shell
