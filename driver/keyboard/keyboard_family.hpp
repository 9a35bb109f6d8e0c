// The wired keyboard as a family: "KB", its configuration interface, 32-byte numbered
// reports (ID 0x0F), a reader that reads every 10 ms, hands on the keyboard's state reports
// (a lighting key pressed on it) and reads on after a read error (the manager retires an
// unplugged keyboard), and the flash of flashLayout().
#pragma once

#include "driver/family/family_description.hpp"

namespace telvik::driver::keyboard {

const FamilyDescription& keyboardFamily();

}  // namespace telvik::driver::keyboard
