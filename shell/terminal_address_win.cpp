// Where the terminal channel is announced on Windows: an address file in the data folder,
// which is the user's own (one instance per data folder, so one file name is enough).
#include "shell/terminal_channel.hpp"

namespace telvik::shell {

std::filesystem::path TerminalChannel::address(const std::filesystem::path&, const std::filesystem::path& dataFolder,
                                               const std::string&) {
    return dataFolder / "telvikctl.address";
}

}  // namespace telvik::shell
