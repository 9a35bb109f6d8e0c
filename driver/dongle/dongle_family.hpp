// The receiver as a family: "Dongle", its configuration interface (not the pointer
// interface of the same receiver), 16-byte requests and 32-byte numbered answers (ID 0x0E),
// and a reader that reads every 100 ms and hands on link reports (0x20) under the dongle's
// Path and the paired mouse's state reports (0x60) under Path + "_mouse", reading on after a
// read error (the manager retires an unplugged dongle). Its own flash is not written; the
// paired mouse's goes through relayFlashLayout().
#pragma once

#include "driver/family/family_description.hpp"

namespace telvik::driver::dongle {

const FamilyDescription& dongleFamily();

}  // namespace telvik::driver::dongle
