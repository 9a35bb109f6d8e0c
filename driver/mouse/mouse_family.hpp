// The wired mouse as a family: "Mouse", its configuration interface, 32-byte numbered
// reports (ID 0x0E), a reader that reads every 100 ms, hands on the mouse's status reports
// (a DPI or mode button pressed on it) and ends on a read error (the mouse is gone), and the
// flash of flashLayout().
#pragma once

#include "driver/family/family_description.hpp"

namespace telvik::driver::mouse {

const FamilyDescription& mouseFamily();

}  // namespace telvik::driver::mouse
