/*
 * Looks for a display in the environment first, and only then loads the desktop module and calls
 * its entry function.
 */
#include "shell/desktop_loader.hpp"

#include <cstdlib>

#include "platform/module_loader.hpp"

namespace telvik::shell {

std::unique_ptr<Shell> loadDesktopShell(std::string& why) {
    // Without a display there is nothing to load the window libraries for.
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // A variable set to an empty string counts as not set.
    if ((!x || !*x) && (!wl || !*wl)) {
        why = "no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    std::string err;
    auto entry = platform::loadModule<DesktopModuleEntry>(kDesktopModuleName, kDesktopModuleEntry, err);
    if (!entry) {
        why = "the desktop shell is not available: " + err;
        return nullptr;
    }
    std::string reason;
    std::unique_ptr<Shell> shell(entry(&reason));
    // The module loaded, but its own attempt to reach the display failed.
    if (!shell) why = "no graphical display (" + reason + ")";
    return shell;
}

}  // namespace telvik::shell
