// On Windows the shell is the browser shell and the native tray (shell/win/): no GTK or
// WebKit reads its settings from the environment, so there is nothing to prepare.
#include "shell/desktop_environment.hpp"

namespace telvik::shell {

void prepareDesktopEnvironment() {}

}  // namespace telvik::shell
