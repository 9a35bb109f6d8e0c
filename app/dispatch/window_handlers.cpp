// Window and application control.
#include "app/dispatch/handlers.hpp"
#include "app/version.hpp"

namespace telvik::app::handlers {

using shell::Result;

// Returning none means the page gets no callback, so it must not wait for one.
shell::Result OpenDevTools(HandlerContext&, shell::Window& w, const shell::Message&) {
    w.OpenDevTools();
    return Result::none();
}
shell::Result CloseDevTools(HandlerContext&, shell::Window& w, const shell::Message&) {
    w.CloseDevTools();
    return Result::none();
}
// A constant answer: no device or driver is asked, which lets the shell run it on its own thread.
shell::Result CheckDriver(HandlerContext&, shell::Window&, const shell::Message&) { return Result::reply(kTrue); }
shell::Result CloseApp(HandlerContext& c, shell::Window& w, const shell::Message&) {
    // The window hides; the program keeps running in the tray, and says so.
    ShellHandles h = c.state.handles();
    // Without an app handle the notification is skipped, but the window still hides and the
    // request ends the same way.
    if (h.app) h.app->Notify(c.state.text("message_title"), c.state.text("message_body"), "resources/icon.ico");
    w.Hide();
    return Result::none();
}
shell::Result MinimizeApp(HandlerContext&, shell::Window& w, const shell::Message&) {
    w.Minimize();
    return Result::none();
}
shell::Result ShowWindow(HandlerContext&, shell::Window& w, const shell::Message&) {
    w.Show();
    return Result::none();
}
// Hides without the notification that CloseApp sends first.
shell::Result HideWindow(HandlerContext&, shell::Window& w, const shell::Message&) {
    w.Hide();
    return Result::none();
}
// The payload has to be JSON text, so the version is encoded rather than passed raw.
shell::Result GetSoftwareVersion(HandlerContext&, shell::Window&, const shell::Message&) { return Result::reply(driver::codec::toJSON(Version())); }

}  // namespace telvik::app::handlers
