#include "shell/win/tray_win.hpp"

#include <shellapi.h>

#include "shell/win/wide_text_win.hpp"

namespace telvik::shell::win {

namespace {
constexpr UINT kIconId = 1;
}  // namespace

NativeTray::NativeTray(const std::filesystem::path& icon, const std::string& tooltip, std::vector<TrayItem> items,
                       std::function<void()> onClick, TaskStarter startTask)
    : tooltip_(widen(tooltip)), onClick_(std::move(onClick)), startTask_(std::move(startTask)),
      items_(std::move(items)) {
    icon_ = static_cast<HICON>(::LoadImageW(nullptr, icon.c_str(), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                            ::GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE));
    largeIcon_ = static_cast<HICON>(::LoadImageW(nullptr, icon.c_str(), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                                 ::GetSystemMetrics(SM_CYICON), LR_LOADFROMFILE));
    if (!icon_) icon_ = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    // Explorer announces a restart with this message; the icon is added again then.
    taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    messages_ = std::make_unique<platform::MessageWindow>(
        [this](HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) { return onMessage(w, m, wp, lp, r); },
        [this](HWND w) { addIcon(w); },
        [this](HWND) { Destroy(); });
}

NativeTray::~NativeTray() {
    messages_.reset();
    if (icon_) ::DestroyIcon(icon_);
    if (largeIcon_) ::DestroyIcon(largeIcon_);
}

void NativeTray::addIcon(HWND window) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window;
    nid.uID = kIconId;
    nid.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    nid.uCallbackMessage = kCallbackMessage;
    nid.hIcon = icon_;
    std::lock_guard lock(mu_);
    copyInto(nid.szTip, tooltip_);
    const bool ok = ::Shell_NotifyIconW(NIM_ADD, &nid) != 0;
    window_ = window;
    shown_ = ok;
}

void NativeTray::Destroy() {
    std::lock_guard lock(mu_);
    if (!shown_ || !window_) return;
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window_;
    nid.uID = kIconId;
    ::Shell_NotifyIconW(NIM_DELETE, &nid);
    shown_ = false;
}

void NativeTray::DestroyMenu() {
    std::lock_guard lock(mu_);
    items_.clear();
}

void NativeTray::SetMenu(std::vector<TrayItem> items) {
    std::lock_guard lock(mu_);
    items_ = std::move(items);
}

void NativeTray::SetTooltip(const std::string& text) {
    std::lock_guard lock(mu_);
    // Kept for the icon's next addition too (after Explorer restarts).
    tooltip_ = widen(text);
    if (!shown_ || !window_) return;
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window_;
    nid.uID = kIconId;
    nid.uFlags = NIF_TIP;
    copyInto(nid.szTip, tooltip_);
    ::Shell_NotifyIconW(NIM_MODIFY, &nid);
}

bool NativeTray::Shown() const {
    std::lock_guard lock(mu_);
    return shown_;
}

void NativeTray::Balloon(const std::string& title, const std::string& body) {
    std::lock_guard lock(mu_);
    if (!shown_) return;
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window_;
    nid.uID = kIconId;
    nid.uFlags = NIF_INFO;
    copyInto(nid.szInfoTitle, widen(title));
    copyInto(nid.szInfo, widen(body));
    nid.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    nid.hBalloonIcon = largeIcon_ ? largeIcon_ : icon_;
    ::Shell_NotifyIconW(NIM_MODIFY, &nid);
}

HMENU NativeTray::buildMenu() {
    HMENU menu = ::CreatePopupMenu();
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < items_.size(); ++i)
        ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i + 1), widen(items_[i].label).c_str());
    return menu;
}

std::vector<std::string> NativeTray::MenuLabels() {
    HMENU menu = buildMenu();
    std::vector<std::string> labels;
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        wchar_t text[256];
        const int len = ::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        labels.push_back(narrow(std::wstring(text, static_cast<std::size_t>(len > 0 ? len : 0))));
    }
    ::DestroyMenu(menu);
    return labels;
}

bool NativeTray::onMessage(HWND window, UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
        addIcon(window);
        result = 0;
        return true;
    }
    if (msg != kCallbackMessage) return false;
    result = 0;
    const UINT event = LOWORD(lParam);
    if (event == WM_LBUTTONUP) {
        if (onClick_) onClick_();
    } else if (event == WM_RBUTTONUP || event == WM_CONTEXTMENU) {
        HMENU menu = buildMenu();
        POINT at;
        ::GetCursorPos(&at);
        // The menu closes when the user clicks elsewhere only if our window is in front.
        ::SetForegroundWindow(window);
        const UINT chosen = static_cast<UINT>(
            ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr));
        ::PostMessageW(window, WM_NULL, 0, 0);
        ::DestroyMenu(menu);
        std::function<void()> action;
        {
            std::lock_guard lock(mu_);
            if (chosen >= 1 && chosen <= items_.size()) action = items_[chosen - 1].onClick;
        }
        if (action) {
            if (startTask_) startTask_(std::move(action));
            else action();
        }
    }
    return true;
}

}  // namespace telvik::shell::win
