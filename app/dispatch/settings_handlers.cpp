// The application settings and the system mouse settings.
#include "app/dispatch/handlers.hpp"
#include "app/system.hpp"

namespace telvik::app::handlers {

using driver::codec::toJSON;
using shell::Result;

shell::Result GetSystemConfig(HandlerContext& c, shell::Window&, const shell::Message&) { return Result::reply(toJSON(getSystemConfig(c.state.dataFolder))); }

shell::Result SetSystemConfig(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetSystemConfig p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flag(setSystemConfig(c.state.dataFolder, p.Config));
}

shell::Result GetSystemSupport(HandlerContext& c, shell::Window& w, const shell::Message& m) { return Result::reply(toJSON(getSystemSupport(c.state.dataFolder))); }

shell::Result LoadAppConfig(HandlerContext& c, shell::Window& w, const shell::Message& m) {
    // Ignored until the shell is ready.
    if (!c.state.handles().ready()) return Result::none();
    bool relabel = false;
    auto config = c.state.settings.load(&relabel);
    if (relabel && c.relabelTray) c.relabelTray();
    return recordOrNull(config);
}

shell::Result SaveAppConfig(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SaveAppConfig p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    bool relabel = false;
    auto before = c.state.settings.current();
    std::string err = c.state.settings.save(p.Config, &relabel);
    if (relabel && c.relabelTray) c.relabelTray();
    // The DPI indicator resolves a bare model's stages through the chosen variant.
    if (err.empty() && (!before || before->ModelSelect != p.Config.ModelSelect)) c.notifier.dpiCache().modelSelected();
    // A failure is the callback's payload too, not an "error" reply.
    return Result::reply(err.empty() ? kTrue : toJSON(err));
}

}  // namespace telvik::app::handlers
