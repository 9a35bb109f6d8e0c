#include "shell/desktop_environment.hpp"

#include <cstdlib>

namespace telvik::shell {

namespace {

struct Default {
    const char* name;
    const char* value;
};

// What each one saves was measured with bench/idle_memory.sh (PSS of the process tree).
constexpr Default kDefaults[] = {
    // GDK opens GLX at start to pick its visuals, which loads the GL driver into the
    // program; our windows never draw with GL.
    {"GDK_GL", "disable"},
    // The web view draws without hardware acceleration (its settings say so); without the
    // DMA-BUF renderer the program receives the page's pixels in shared memory and paints
    // them with cairo, so it needs no EGL display of its own.
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    // Names the render device for the page process so that the program does not open an
    // EGL display just to ask for it. No device is ever opened for drawing (acceleration
    // is off); the page process falls back to its own surfaceless display.
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"},
    // The pages are small forms: the interpreter runs them without a visible difference,
    // and the JIT's code and compiler pages stay out of memory.
    {"JSC_useJIT", "0"},
};

}  // namespace

void prepareDesktopEnvironment() {
    for (const Default& d : kDefaults) ::setenv(d.name, d.value, /*overwrite=*/0);
}

}  // namespace telvik::shell
