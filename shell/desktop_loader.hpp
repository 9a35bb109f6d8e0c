// The desktop shell is a module of its own (telvik-desktop.so), loaded only when the
// program shows its windows on a display: GTK and WebKit cost a program that runs without
// them, with the browser shell or in the background, tens of MiB of memory and a thread.
#pragma once

#include <memory>
#include <string>

#include "platform/module_file.hpp"
#include "shell/shell.hpp"

namespace telvik::shell {

// The module's file name, and the function it exports: makes the desktop shell when a
// graphical display can be opened, else sets *why and gives null. Called on the thread that
// will call Run.
inline constexpr const char* kDesktopModuleName = TELVIK_MODULE_FILE("telvik-desktop");
inline constexpr const char* kDesktopModuleEntry = "telvik_desktop_shell_new";
using DesktopModuleEntry = Shell* (*)(std::string* why);

// The desktop shell from the module beside the program (a build folder) or in the
// program's library folder (an installed program): never from a search path, so nothing
// in the environment chooses the code loaded. Null when there is no display, or the module
// is missing or cannot be loaded; `why` then says which, in words for the log. The module
// stays loaded to the end of the process.
std::unique_ptr<Shell> loadDesktopShell(std::string& why);

}  // namespace telvik::shell
