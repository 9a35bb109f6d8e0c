#include "shell/win/native_shell_win.hpp"

namespace telvik::shell::win {

namespace {
BrowserShell::Options browserOptions(FileDialogs* dialogs) {
    BrowserShell::Options o;
    o.fileDialog = [dialogs](FileDialogRequest request, FileDialogDone done) {
        dialogs->Show(std::move(request), std::move(done));
    };
    return o;
}
}  // namespace

NativeShell::NativeShell() : browser_(browserOptions(&dialogs_)) {}

NativeShell::~NativeShell() {
    tray_.reset();
    dpi_.reset();
}

std::string NativeShell::Run(const Config& config) {
    config_ = config;
    Config pages = config;
    // The indicator is ours; the browser shows only the main window's pages.
    WindowOptions dpiOptions;
    for (auto it = pages.windows.begin(); it != pages.windows.end();) {
        if (it->name == "dpi") {
            dpiOptions = *it;
            it = pages.windows.erase(it);
        } else {
            ++it;
        }
    }
    if (!dpiOptions.name.empty())
        dpi_ = std::make_unique<DpiIndicatorWindow>(dpiOptions.name, dpiOptions.width, dpiOptions.height);
    std::filesystem::path icon = config.trayIcon;
    if (icon.is_relative()) icon = config.dataFolder / icon;
    // The tray's items come from the settings once they are read (the ready hook relabels it).
    tray_ = std::make_unique<NativeTray>(icon, config.trayTooltip.empty() ? config.appName : config.trayTooltip,
                                         config.trayMenu, [this] { trayClicked(); }, config.startTask);
    pages.trayMenu.clear();
    auto ready = config.ready;
    pages.ready = [this, ready](Shell&, const std::vector<Window*>& windows, Tray&) -> std::string {
        std::vector<Window*> all;
        if (dpi_) all.push_back(dpi_.get());
        all.insert(all.end(), windows.begin(), windows.end());
        return ready ? ready(*this, all, *tray_) : std::string();
    };
    std::string err = browser_.Run(pages);
    // A dialog still open is closed (answered as cancelled) before the pages' shell goes.
    dialogs_.Close();
    tray_->Destroy();
    if (dpi_) dpi_->Hide();
    return err;
}

WorkArea NativeShell::PrimaryWorkArea() {
    RECT r{};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0))
        return WorkArea{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return WorkArea{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void NativeShell::Notify(const std::string& title, const std::string& body, const std::string& icon) {
    if (tray_) tray_->Balloon(title, body);
    // The page shows it too, as with the browser shell elsewhere.
    browser_.Notify(title, body, icon);
}

void NativeShell::OnTrayClicked(std::function<void()> fn) {
    {
        std::lock_guard lock(mu_);
        trayListeners_.push_back(fn);
    }
    browser_.OnTrayClicked(std::move(fn));
}

void NativeShell::trayClicked() {
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(mu_);
        listeners = trayListeners_;
    }
    for (auto& fn : listeners) {
        if (config_.startTask) config_.startTask(fn);
        else fn();
    }
}

}  // namespace telvik::shell::win
