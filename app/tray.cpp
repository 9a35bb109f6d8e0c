#include "app/tray.hpp"

#include <mutex>

#include "app/multilang.hpp"
#include "platform/data_folder.hpp"

namespace telvik::app {

namespace {
std::mutex hostMutex;
std::shared_ptr<TrayMenuHost> host_;
// One rebuild at a time, so two relabels never interleave their destroy and create.
std::mutex rebuildMutex;
}  // namespace

void setTrayMenuHost(std::shared_ptr<TrayMenuHost> host) {
    std::lock_guard lock(hostMutex);
    host_ = std::move(host);
}

std::shared_ptr<TrayMenuHost> trayMenuHost() {
    std::lock_guard lock(hostMutex);
    return host_;
}

std::vector<TrayMenuItem> defaultTrayMenu() {
    return {{"Configuration", TrayAction::ShowMainWindow}, {"Exit", TrayAction::Exit}};
}

void updateTrayMenu(TrayMenuHost& host, const std::filesystem::path& dataFolder) {
    std::lock_guard lock(rebuildMutex);
    if (!host.hasTrayMenu()) return;
    host.destroyTrayMenu();
    std::vector<TrayMenuItem> items{
        {getMultLang(dataFolder, "tray_menu_configuration"), TrayAction::ShowMainWindow},
        {getMultLang(dataFolder, "tray_menu_exit"), TrayAction::Exit},
    };
    host.createTrayMenu(items);
}

void updateTrayMenu(const std::filesystem::path& dataFolder) {
    if (auto host = trayMenuHost()) updateTrayMenu(*host, dataFolder);
}

void updateTrayMenu() {
    auto folder = platform::dataFolder();
    if (!folder) return;
    updateTrayMenu(*folder);
}

}  // namespace telvik::app
