// The tray menu and its labels in the UI language. The application owns the shell's tray
// as a TrayMenuHost and relabels it when the language changes.
#pragma once

#include <string>
#include <vector>

#include "app/store/languages.hpp"

namespace telvik::app {

enum class TrayAction {
    ShowMainWindow,  // show the main window
    Exit,            // destroy the tray icon and send the shell's quit command
};

struct TrayMenuItem {
    std::string label;
    TrayAction action;
    bool operator==(const TrayMenuItem&) const = default;
};

// The shell's tray, as the back end sees it. Called from any thread, one call at a time.
class TrayMenuHost {
public:
    virtual ~TrayMenuHost() = default;
    virtual bool hasTrayMenu() = 0;
    virtual void destroyTrayMenu() = 0;
    // Puts a new menu with these items, in this order, on the tray icon; it becomes the
    // current tray menu.
    virtual void createTrayMenu(const std::vector<TrayMenuItem>& items) = 0;
};

// The labels the tray shows before the settings are loaded.
std::vector<TrayMenuItem> defaultTrayMenu();

// Rebuilds the tray menu with "tray_menu_configuration" and "tray_menu_exit" from `text`
// (a missing key gives an empty label). Does nothing while no tray menu exists.
void updateTrayMenu(TrayMenuHost& host, const store::Texts& text);

}  // namespace telvik::app
