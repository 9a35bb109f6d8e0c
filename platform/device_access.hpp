// How a user gives themselves access to the devices' HID interfaces when the system refuses
// it: on Linux the udev rule that the package installs, written by hand for a program run
// from a build or an archive. Empty where no such step exists.
#pragma once

#include <string>

namespace telvik::platform {

// The rule line, as the package ships it (packaging/udev).
std::string deviceAccessRule();
// One shell command line that installs the rule and applies it to attached devices.
std::string deviceAccessCommand();

}  // namespace telvik::platform
