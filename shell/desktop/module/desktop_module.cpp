// The entry point of the desktop shell's module (shell/desktop_loader.hpp).
#include "shell/desktop/desktop_shell.hpp"
#include "shell/desktop_loader.hpp"

#include <string>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) telvik::shell::Shell* telvik_desktop_shell_new(std::string* why) {
    std::string reason;
    if (!telvik::shell::desktop::DesktopShell::displayAvailable(reason)) {
        if (why) *why = reason;
        return nullptr;
    }
    return new telvik::shell::desktop::DesktopShell();
}

// The loader's type and this definition must agree.
static_assert(std::is_same_v<telvik::shell::DesktopModuleEntry, decltype(&telvik_desktop_shell_new)>);
