// Who drives the devices for a command. Never two programs on one device at once:
//
// - TELVIK runs: the command goes to it over its terminal channel, so its pages see the change.
// - Nothing runs: telvikctl takes the instance lock TELVIK itself takes (single_instance.hpp),
//   runs the back end for the command and ends. A TELVIK started meanwhile is told "busy" and
//   waits for the lock; another telvikctl is told "busy" and refuses with a clear text.
// - TELVIK is still starting (it holds the lock, its terminal channel is not open yet):
//   telvikctl waits a little for the channel.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ctl/link.hpp"
#include "ctl/texts.hpp"

namespace telvik::ctl {

struct OwnerOptions {
    bool demo = false;
    // The data folder (APPDATA's rules); absent: the user's own.
    std::optional<std::filesystem::path> dataFolder;
};

// A link that connects on first use: a command that fails on its arguments never touches
// the devices. A failure to connect ends the command (CommandError, status 1).
std::unique_ptr<Link> lazyLink(OwnerOptions options, const Texts& texts);

}  // namespace telvik::ctl
