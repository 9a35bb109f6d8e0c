// On Windows the desktop shell is the native one (shell/win/): the system's tray, balloons
// and a native DPI indicator around the pages in the user's browser.
#include "shell/desktop_loader.hpp"
#include "shell/win/native_shell_win.hpp"

namespace telvik::shell {

std::unique_ptr<Shell> loadDesktopShell(std::string&) { return std::make_unique<win::NativeShell>(); }

}  // namespace telvik::shell
