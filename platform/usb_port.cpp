/*
 * Finds the port chain in a device path by testing each slash-separated component against a strict
 * pattern and keeping the last match.
 */
#include "platform/usb_port.hpp"

#include <cctype>

namespace telvik::platform {
namespace {

// "<digits>-<digits>[.<digits>...]"
bool isPortChain(std::string_view s) {
    const auto dash = s.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 >= s.size()) return false;
    for (std::size_t i = 0; i < dash; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    bool digitBefore = false;
    for (std::size_t i = dash + 1; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            digitBefore = true;
        } else if (s[i] == '.' && digitBefore) {
            // Each dot needs a digit before it and, by the final check, one after: "1-2..3" and
            // "1-2." both fail.
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

}  // namespace

std::string usbPortInDevicePath(std::string_view devicePath) {
    std::string_view found;
    std::size_t start = 0;
    while (start <= devicePath.size()) {
        std::size_t end = devicePath.find('/', start);
        if (end == std::string_view::npos) end = devicePath.size();
        const std::string_view part = devicePath.substr(start, end - start);
        // Later matches win, so hub "1-2" gives way to "1-2.3"; "1-2.3:1.0" fails at its colon.
        if (isPortChain(part)) found = part;
        start = end + 1;
    }
    return std::string(found);
}

}  // namespace telvik::platform
