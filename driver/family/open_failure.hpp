// A driver's answer when the HID layer could not open an interface: its error (or the
// generic one) and whether access was refused, so the manager can tell the user why.
#pragma once

#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"

namespace telvik::driver {

inline Driver::OpenResult openFailure(const hid::OpenResult& opened) {
    return {nullptr, opened.error.empty() ? hid::kErrOpenFailed : opened.error, opened.accessDenied};
}

}  // namespace telvik::driver
