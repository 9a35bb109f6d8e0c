// The desktop shell's process-wide settings that GTK and WebKit read only from the
// environment. They keep the graphics stack (OpenGL, the software GL driver under it) out of
// the program and most of the JavaScript engine's compiled code out of the page process:
// the pages are static forms, drawn by the CPU anyway, and each of those costs tens of
// MiB of memory while the program sits idle. This part lives in the program, not in the
// desktop module, because it must run before any thread starts.
#pragma once

namespace telvik::shell {

// Sets the defaults that are not set already (a value the user set wins). Call at the start
// of main, before any thread exists (the environment is not thread-safe) and before GTK
// starts; the web view's processes inherit them.
void prepareDesktopEnvironment();

}  // namespace telvik::shell
