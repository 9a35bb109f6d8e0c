// The back end run by telvikctl itself when no instance runs: the same application (its
// dispatcher, stores, device manager and upgrade flow) as the program, without windows, for
// one command. The caller holds the instance lock meanwhile (ctl/owner.hpp), so no other
// program opens the devices.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ctl/link.hpp"

namespace telvik::driver::hid {
class HidBackend;
}

namespace telvik::ctl {

struct StandaloneOptions {
    std::filesystem::path dataFolder;
    bool demo = false;  // the emulated devices instead of the attached ones
    // The devices to use instead of either (tests); must outlive the link.
    driver::hid::HidBackend* backend = nullptr;
};

// Writes the pages' files into the data folder when they differ (the description files and
// languages come from there), starts the device manager and waits until it has looked at
// the attached devices. Null with the reason in `error` when it cannot start.
std::unique_ptr<Link> startStandalone(const StandaloneOptions& options, std::string& error);

}  // namespace telvik::ctl
