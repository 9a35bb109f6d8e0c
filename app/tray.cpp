#include "app/tray.hpp"

#include <mutex>

namespace telvik::app {

namespace {
// One rebuild at a time, so two relabels never interleave their destroy and create.
std::mutex rebuildMutex;
}  // namespace

std::vector<TrayMenuItem> defaultTrayMenu() {
    return {{"Configuration", TrayAction::ShowMainWindow}, {"Exit", TrayAction::Exit}};
}

void updateTrayMenu(TrayMenuHost& host, const store::Texts& text) {
    std::lock_guard lock(rebuildMutex);
    if (!host.hasTrayMenu()) return;
    host.destroyTrayMenu();
    std::vector<TrayMenuItem> items{
        {text("tray_menu_configuration"), TrayAction::ShowMainWindow},
        {text("tray_menu_exit"), TrayAction::Exit},
    };
    host.createTrayMenu(items);
}

}  // namespace telvik::app
