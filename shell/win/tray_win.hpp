// The tray icon on Windows (Shell_NotifyIconW): a left click runs the shell's tray
// listeners, a right click opens the menu of the current items (so a relabelled menu is shown
// as it stands now), and notifications are the icon's balloons with the program's icon.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_window_win.hpp"
#include "shell/shell.hpp"

namespace telvik::shell::win {

class NativeTray final : public Tray {
public:
    // icon: an .ico file; onClick runs on the tray's own thread and must only start work.
    NativeTray(const std::filesystem::path& icon, const std::string& tooltip, std::vector<TrayItem> items,
               std::function<void()> onClick, TaskStarter startTask);
    ~NativeTray() override;

    void Destroy() override;
    void DestroyMenu() override;
    void SetMenu(std::vector<TrayItem> items) override;
    void SetTooltip(const std::string& text) override;

    // A balloon from the icon.
    void Balloon(const std::string& title, const std::string& body);

    // Whether the icon is in the notification area.
    bool Shown() const;
    // The labels of the menu a right click opens now, as the menu holds them.
    std::vector<std::string> MenuLabels();

    // The message the notification area sends the icon's window for a click on the icon (the
    // mouse event in its lParam), and that window.
    static constexpr UINT kCallbackMessage = WM_APP + 10;
    HWND Window() const { return messages_ ? messages_->handle() : nullptr; }

private:
    bool onMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    HMENU buildMenu();
    void addIcon(HWND window);

    std::wstring tooltip_;  // guarded by mu_
    HICON icon_ = nullptr;
    HICON largeIcon_ = nullptr;
    std::function<void()> onClick_;
    TaskStarter startTask_;
    UINT taskbarCreated_ = 0;
    mutable std::mutex mu_;
    std::vector<TrayItem> items_;
    HWND window_ = nullptr;
    bool shown_ = false;
    std::unique_ptr<platform::MessageWindow> messages_;  // last: its thread ends first
};

}  // namespace telvik::shell::win
