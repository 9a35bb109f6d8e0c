#include "shell/window_emulation.hpp"

namespace telvik::shell {

WindowEmulation::WindowEmulation(PageHost& host, const std::vector<WindowOptions>& windows,
                                 std::vector<TrayItem> trayMenu, TaskStarter startTask)
    : host_(host), startTask_(std::move(startTask)), trayItems_(std::move(trayMenu)) {
    // Each window has its own allocation, so pointers from windows() and those held by posted work
    // survive growth of the vector. They end with this object.
    for (const auto& w : windows) windows_.push_back(std::make_unique<EmulatedWindow>(*this, w));
}

std::vector<Window*> WindowEmulation::windows() {
    std::vector<Window*> list;
    for (auto& w : windows_) list.push_back(w.get());
    return list;
}

EmulatedWindow* WindowEmulation::window(const std::string& name) {
    for (auto& w : windows_)
        if (w->Name() == name) return w.get();
    return nullptr;
}

Frame WindowEmulation::trayState() const {
    std::optional<std::vector<std::string>> labels;
    if (trayMenuShown_ && !trayDestroyed_) {
        labels.emplace();
        // The page answers with an index into this list, so its order must stay that of
        // trayItems_.
        for (const auto& i : trayItems_) labels->push_back(i.label);
    }
    return trayFrame(labels);
}

std::vector<Frame> WindowEmulation::pageAttached(const std::string& name) {
    EmulatedWindow* w = window(name);
    if (!w) return {};
    if (w->Name() == "main") {
        // A page that connects is on the screen: the user opened it.
        w->shown_ = true;
        if (trayTooltip_.empty()) return {trayState()};
        return {trayState(), trayTooltipFrame(trayTooltip_)};
    }
    // Other windows start as the shell left them.
    std::vector<Frame> frames;
    if (w->position_) frames.push_back(w->moveFrame());
    frames.push_back(operationFrame(w->shown_ ? "show" : "hide"));
    return frames;
}

void WindowEmulation::pageOperation(const std::string& window, const PageFrame& f) {
    if (window != "main" || !f.shell) return;  // only the main page has the screen and the tray
    const std::string& what = *f.shell;
    if (what == "hello") {
        // Checked before the casts to int below. A bad report is dropped whole: a width of 0
        // leaves the previous area in place, at first 1920 by 1040.
        if (!f.screen || f.screen->width <= 0 || f.screen->height <= 0 || f.screen->width > INT32_MAX ||
            f.screen->height > INT32_MAX || f.screen->x < INT32_MIN || f.screen->x > INT32_MAX ||
            f.screen->y < INT32_MIN || f.screen->y > INT32_MAX)
            return;
        std::lock_guard lock(mu_);
        workArea_ = {static_cast<int>(f.screen->x), static_cast<int>(f.screen->y), static_cast<int>(f.screen->width),
                     static_cast<int>(f.screen->height)};
    } else if (what == "tray") {
        if (!f.index || trayDestroyed_ || !trayMenuShown_) return;
        auto i = *f.index;
        if (i < 0 || i >= static_cast<std::int64_t>(trayItems_.size()) || !trayItems_[i].onClick) return;
        // The task gets its own copy of the function, so a later SetMenu can replace the items
        // while it runs.
        if (startTask_) startTask_(trayItems_[i].onClick);
    } else if (what == "trayClick") {
        std::vector<std::function<void()>> ls;
        {
            // Listeners are copied and started outside the lock, because one that calls workArea
            // or onTrayClicked needs mu_ itself.
            std::lock_guard lock(mu_);
            ls = trayListeners_;
        }
        if (startTask_)
            for (auto& l : ls) startTask_(l);
    }
}

WorkArea WindowEmulation::workArea() {
    std::lock_guard lock(mu_);
    return workArea_;
}

void WindowEmulation::onTrayClicked(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    trayListeners_.push_back(std::move(fn));
}

// ---- windows ---------------------------------------------------------------------------

// Where a window goes, as an offset from the corner of the work area it was placed in,
// which the page applies to its own viewport.
Frame EmulatedWindow::moveFrame() const {
    // Needs position_ to be set: Move sets it just before and pageAttached tests it. The shell::
    // prefix is needed because the plain name finds this member.
    return shell::moveFrame(position_->first, position_->second, options_.width, options_.height, positionArea_);
}

void EmulatedWindow::Show() {
    owner_.host_.post([this] {
        shown_ = true;
        // Without an open main page a broadcast reaches nobody. The page opened instead needs no
        // show frame, as pageAttached counts it as shown.
        if (Name() == "main" && !owner_.host_.hasPages("main")) {
            owner_.host_.openMainPage();
            return;
        }
        owner_.host_.broadcast(Name(), operationFrame("show"));
    });
}

void EmulatedWindow::Hide() {
    owner_.host_.post([this] {
        shown_ = false;
        owner_.host_.broadcast(Name(), operationFrame("hide"));
    });
}

void EmulatedWindow::Minimize() {
    owner_.host_.post([this] { owner_.host_.broadcast(Name(), operationFrame("minimize")); });
}

void EmulatedWindow::Move(int x, int y) {
    owner_.host_.post([this, x, y] {
        position_ = {x, y};
        // Kept with the position, since a later "hello" may change the work area before
        // pageAttached repeats this move.
        positionArea_ = owner_.workArea();
        owner_.host_.broadcast(Name(), moveFrame());
    });
}

void EmulatedWindow::OpenDevTools() {
    owner_.host_.post([this] { owner_.host_.broadcast(Name(), devToolsFrame(true)); });
}

void EmulatedWindow::CloseDevTools() {
    owner_.host_.post([this] { owner_.host_.broadcast(Name(), devToolsFrame(false)); });
}

void EmulatedWindow::Send(const Message& message) {
    // Encoded before posting, so the work holds the finished frame and not a reference to the
    // caller's message.
    auto frame = makeFrame(encodeEnvelope(message));
    owner_.host_.post([this, frame] { owner_.host_.broadcast(Name(), frame); });
}

// ---- tray ------------------------------------------------------------------------------

void EmulatedTray::Destroy() {
    owner_.host_.post([this] {
        // Nothing resets this flag, so a later SetMenu has no effect; after DestroyMenu it brings
        // the menu back.
        owner_.trayDestroyed_ = true;
        owner_.trayItems_.clear();
        owner_.host_.broadcast("main", owner_.trayState());
    });
}

void EmulatedTray::DestroyMenu() {
    owner_.host_.post([this] {
        owner_.trayMenuShown_ = false;
        owner_.trayItems_.clear();
        owner_.host_.broadcast("main", owner_.trayState());
    });
}

void EmulatedTray::SetTooltip(const std::string& text) {
    owner_.host_.post([this, text] {
        if (owner_.trayDestroyed_) return;
        owner_.trayTooltip_ = text;
        owner_.host_.broadcast("main", trayTooltipFrame(text));
    });
}

void EmulatedTray::SetMenu(std::vector<TrayItem> items) {
    // Without mutable the captured items would be const and the move below would copy them.
    owner_.host_.post([this, items = std::move(items)]() mutable {
        if (owner_.trayDestroyed_) return;
        owner_.trayItems_ = std::move(items);
        owner_.trayMenuShown_ = true;
        owner_.host_.broadcast("main", owner_.trayState());
    });
}

}  // namespace telvik::shell
