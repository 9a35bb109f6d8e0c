#include "platform/message_window_win.hpp"

namespace telvik::platform {

namespace {
constexpr UINT kClose = WM_APP + 0x100;
}  // namespace

LRESULT CALLBACK MessageWindow::proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MessageWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (msg == kClose) {
        ::PostQuitMessage(0);
        return 0;
    }
    LRESULT result = 0;
    if (self && self->handler_ && self->handler_(window, msg, wParam, lParam, result)) return result;
    return ::DefWindowProcW(window, msg, wParam, lParam);
}

MessageWindow::MessageWindow(Handler handler, std::function<void(HWND)> setup, std::function<void(HWND)> teardown,
                             WindowLook look)
    : handler_(std::move(handler)), setup_(std::move(setup)), teardown_(std::move(teardown)) {
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready, look] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = look.cursor;
        wc.lpszClassName = look.className;
        ::RegisterClassExW(&wc);  // already registered by another window: that class is the same
        // Top-level, hidden when made: broadcasts skip message-only windows.
        HWND window = ::CreateWindowExW(look.exStyle, look.className, look.title, WS_POPUP, 0, 0, look.width,
                                        look.height, nullptr, nullptr, wc.hInstance, this);
        window_ = window;
        if (window && setup_) setup_(window);
        ::SetEvent(ready);
        if (!window) return;
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (teardown_) teardown_(window);
        ::DestroyWindow(window);
    });
    ::WaitForSingleObject(ready, INFINITE);
    ::CloseHandle(ready);
}

MessageWindow::~MessageWindow() {
    if (window_) ::PostMessageW(window_, kClose, 0, 0);
    if (thread_.joinable()) thread_.join();
}

}  // namespace telvik::platform
