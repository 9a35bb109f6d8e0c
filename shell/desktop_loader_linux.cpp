#include "shell/desktop_loader.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef TELVIK_DESKTOP_MODULE_DIR
#define TELVIK_DESKTOP_MODULE_DIR "../lib/telvik"
#endif

namespace telvik::shell {

std::unique_ptr<Shell> loadDesktopShell(std::string& why) {
    // Without a display there is nothing to load the window libraries for.
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) {
        why = "no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        why = "the desktop shell cannot be found (" + ec.message() + ")";
        return nullptr;
    }
    const std::filesystem::path folders[] = {exe.parent_path(), exe.parent_path() / TELVIK_DESKTOP_MODULE_DIR};
    for (const auto& folder : folders) {
        const std::filesystem::path file = folder / kDesktopModuleName;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* err = ::dlerror();
            why = "the desktop shell cannot be loaded (" + std::string(err ? err : file.string()) + ")";
            return nullptr;
        }
        auto entry = reinterpret_cast<DesktopModuleEntry>(::dlsym(module, kDesktopModuleEntry));
        if (!entry) {
            why = "the desktop shell cannot be loaded (" + file.string() + " has no entry point)";
            return nullptr;
        }
        std::string reason;
        std::unique_ptr<Shell> shell(entry(&reason));
        if (!shell) why = "no graphical display (" + reason + ")";
        return shell;
    }
    why = std::string("the desktop shell cannot be found (no ") + kDesktopModuleName + " beside the program or in " +
          TELVIK_DESKTOP_MODULE_DIR + ")";
    return nullptr;
}

}  // namespace telvik::shell
