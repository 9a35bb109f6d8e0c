// What the first start received from later ones, and frames it must not take, for the
// single-instance tests of each system.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"

namespace telvik::platform {

class HandedOver {
public:
    // The listener to give the first start's watch().
    SingleInstance::Listener listener() {
        return [this](std::vector<std::string> args) {
            std::lock_guard lock(mu_);
            received_.push_back(std::move(args));
        };
    }

    // The arguments of every later start so far, in order. A start that was told it handed
    // over has been heard: the first answers once the listener has returned.
    std::vector<std::vector<std::string>> received() {
        std::lock_guard lock(mu_);
        return received_;
    }

private:
    std::mutex mu_;
    std::vector<std::vector<std::string>> received_;
};

// Frames that a local peer may send and the first start takes nothing from; `refusedAtOnce`
// when it need not wait for the peer to end (the announced length is out of bounds).
struct FrameNotTaken {
    std::string bytes;
    bool refusedAtOnce;
};

inline std::vector<FrameNotTaken> framesNotTaken() {
    return {
        {std::string("\x01\x00\x10\x00", 4), true},    // 1 MiB and one byte
        {std::string("-k\0QuitApp\0", 11), true},        // no length: its first bytes are read as one
        {std::string("\x0a\x00\x00\x00-k\0", 7), false},  // ten bytes announced, three sent
    };
}

}  // namespace telvik::platform
