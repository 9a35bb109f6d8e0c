// The tray icon of the desktop shell: a StatusNotifier item (AppIndicator) with the menu the
// back end gives it. The desktop's tray host shows it; the shell asks connected() to know
// whether the user has a way back to a hidden window through it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/shell.hpp"

typedef struct _AppIndicator AppIndicator;

namespace telvik::shell::desktop {

class DesktopTray final : public Tray {
public:
    DesktopTray(TaskStarter startTask, Logger log);
    ~DesktopTray() override;

    // GTK main loop only.
    void create(const std::string& id, const std::string& iconFile, const std::string& tooltip,
                std::vector<TrayItem> items);
    void destroyNow();
    // A tray host shows the icon.
    bool connected() const { return connected_; }

    void Destroy() override;
    void DestroyMenu() override;
    void SetMenu(std::vector<TrayItem> items) override;
    void SetTooltip(const std::string& text) override;

private:
    void buildMenu(std::vector<TrayItem> items);

    TaskStarter startTask_;
    Logger log_;
    AppIndicator* indicator_ = nullptr;  // GTK main loop only
    std::atomic<bool> connected_{false};
};

}  // namespace telvik::shell::desktop
