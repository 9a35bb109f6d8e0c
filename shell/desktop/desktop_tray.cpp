/*
 * Shows the tray icon and its menu through an app indicator. create and destroyNow work directly
 * and belong on the GTK thread, while the public setters queue their work there. A null indicator_
 * means the icon is gone, which turns setters that run later into no-ops. Clicks on menu items
 * leave the GTK thread again as tasks.
 */
#include "shell/desktop/desktop_tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include "shell/desktop/main_thread.hpp"

namespace telvik::shell::desktop {

DesktopTray::DesktopTray(TaskStarter startTask, Logger log) : startTask_(std::move(startTask)), log_(std::move(log)) {}

DesktopTray::~DesktopTray() = default;

void DesktopTray::create(const std::string& id, const std::string& iconFile, const std::string& tooltip,
                         std::vector<TrayItem> items) {
    indicator_ = app_indicator_new(id.c_str(), iconFile.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_title(indicator_, tooltip.c_str());
    // Connected before the icon turns active, so that a change of connection from then on reaches
    // connected_.
    g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                     G_CALLBACK(+[](AppIndicator*, gboolean connected, gpointer data) {
                         static_cast<DesktopTray*>(data)->connected_ = connected;
                     }),
                     this);
    buildMenu(std::move(items));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

void DesktopTray::destroyNow() {
    // Makes a second call harmless, such as a queued Destroy followed by the shell's own cleanup.
    if (!indicator_) return;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
    connected_ = false;
}

// Builds a whole new menu each time and needs a live indicator_.
void DesktopTray::buildMenu(std::vector<TrayItem> items) {
    // The indicator always holds a menu; "no menu" is an empty one.
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* first = nullptr;
    for (auto& item : items) {
        GtkWidget* mi = gtk_menu_item_new_with_label(item.label.c_str());
        // Lives on the heap because the signal outlasts this call; the destroy notifier below
        // deletes it along with the connection.
        auto* action = new std::function<void()>([this, fn = std::move(item.onClick)] {
            // An item without a handler can be clicked but does nothing.
            if (fn && startTask_) startTask_(fn);
        });
        g_signal_connect_data(
            mi, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
            action, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
        gtk_widget_show(mi);
        if (!first) first = mi;
    }
    // The indicator takes over the new menu's floating reference, so it is not released here. With
    // no items, first is null and the middle click has no target.
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    // A middle click on the icon, where the tray host offers it, shows the main window.
    app_indicator_set_secondary_activate_target(indicator_, first);
}

void DesktopTray::SetTooltip(const std::string& text) {
    onMainThread([this, text] {
        // StatusNotifier hosts show the item's title as its tooltip.
        if (indicator_) app_indicator_set_title(indicator_, text.c_str());
    });
}

void DesktopTray::Destroy() {
    onMainThread([this] { destroyNow(); });
}

void DesktopTray::DestroyMenu() {
    onMainThread([this] {
        // Checked when the callback runs, not when it is queued, as the icon may have gone in
        // between.
        if (indicator_) buildMenu({});
    });
}

void DesktopTray::SetMenu(std::vector<TrayItem> items) {
    onMainThread([this, items = std::move(items)]() mutable {
        if (indicator_) buildMenu(std::move(items));
    });
}

}  // namespace telvik::shell::desktop
