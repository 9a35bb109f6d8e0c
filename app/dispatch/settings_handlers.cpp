// The application settings and the system mouse settings.
#include "app/dispatch/handlers.hpp"
#include "app/system.hpp"

namespace telvik::app::handlers {

using driver::codec::toJSON;
using shell::Result;

TELVIK_HANDLER(GetSystemConfig) { return Result::reply(toJSON(getSystemConfig(c.state.dataFolder))); }

TELVIK_HANDLER(SetSystemConfig) {
    TELVIK_DECODE(SetSystemConfig, p);
    return flag(setSystemConfig(c.state.dataFolder, p.Config));
}

TELVIK_HANDLER(GetSystemSupport) { return Result::reply(toJSON(getSystemSupport(c.state.dataFolder))); }

TELVIK_HANDLER(LoadAppConfig) {
    // Ignored until the shell is ready.
    if (!c.state.handles().ready()) return Result::none();
    bool relabel = false;
    auto config = c.state.settings.load(&relabel);
    if (relabel && c.relabelTray) c.relabelTray();
    return recordOrNull(config);
}

TELVIK_HANDLER(SaveAppConfig) {
    TELVIK_DECODE(SaveAppConfig, p);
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
