// Window and application control.
#include "app/dispatch/handlers.hpp"
#include "app/version.hpp"

namespace telvik::app::handlers {

using shell::Result;

TELVIK_HANDLER(OpenDevTools) {
    w.OpenDevTools();
    return Result::none();
}
TELVIK_HANDLER(CloseDevTools) {
    w.CloseDevTools();
    return Result::none();
}
TELVIK_HANDLER(CheckDriver) { return Result::reply(kTrue); }
TELVIK_HANDLER(CloseApp) {
    // The window hides; the program keeps running in the tray, and says so.
    ShellHandles h = c.state.handles();
    if (h.app) h.app->Notify(c.state.text("message_title"), c.state.text("message_body"), "resources/icon.ico");
    w.Hide();
    return Result::none();
}
TELVIK_HANDLER(MinimizeApp) {
    w.Minimize();
    return Result::none();
}
TELVIK_HANDLER(ShowWindow) {
    w.Show();
    return Result::none();
}
TELVIK_HANDLER(HideWindow) {
    w.Hide();
    return Result::none();
}
TELVIK_HANDLER(GetSoftwareVersion) { return Result::reply(driver::codec::toJSON(Version())); }

}  // namespace telvik::app::handlers
