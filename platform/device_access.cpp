#include "platform/device_access.hpp"

namespace telvik::platform {

#ifdef _WIN32
std::string deviceAccessRule() { return {}; }
std::string deviceAccessCommand() { return {}; }
#else
std::string deviceAccessRule() {
    return R"(SUBSYSTEM=="hidraw", KERNEL=="hidraw*", ATTRS{idVendor}=="32c2", TAG+="uaccess")";
}

std::string deviceAccessCommand() {
    // Under /etc, where the local administrator's rules go; a rule there replaces the package's
    // copy of the same name instead of adding to it. The trigger gives access to devices
    // already plugged in, as the package's post-install step does.
    return "echo '" + deviceAccessRule() +
           "' | sudo tee /etc/udev/rules.d/70-telvik.rules && sudo udevadm control --reload-rules && "
           "sudo udevadm trigger --subsystem-match=hidraw --action=change";
}
#endif

}  // namespace telvik::platform
