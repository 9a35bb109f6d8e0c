#include "shell/win/dpi_indicator_win.hpp"

#include <windowsx.h>

#include <cstdint>

namespace telvik::shell::win {

namespace {
constexpr const wchar_t* kClass = L"TelvikDpiIndicator";
constexpr UINT kNewValue = WM_APP + 20;
constexpr UINT kClose = WM_APP + 21;
constexpr UINT_PTR kHideTimer = 1;
constexpr int kHeader = 60;
constexpr COLORREF kBackground = RGB(0x0A, 0x0A, 0x0A);
constexpr COLORREF kText = RGB(0xBC, 0xBC, 0xBC);

// The close mark's square in the header's right end.
RECT closeMark(int width) { return RECT{width - 44, 18, width - 20, 42}; }

// A resolution is a plain whole number of at most six digits (the mice go to 26 000).
bool parseResolution(const std::string& s, std::wstring& out) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out.assign(s.begin(), s.end());
    return true;
}
}  // namespace

DpiIndicatorWindow::DpiIndicatorWindow(std::string name, int width, int height, std::chrono::milliseconds showFor)
    : name_(std::move(name)), width_(width > 0 ? width : 300), height_(height > 0 ? height : 200), showFor_(showFor) {
    valueFont_ = ::CreateFontW(-37, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    headerFont_ = ::CreateFontW(-22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.lpszClassName = kClass;
        ::RegisterClassExW(&wc);
        // Hidden when made; never activated, never on the taskbar.
        HWND made = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClass, L"TELVIK DPI", WS_POPUP,
                                    0, 0, width_, height_, nullptr, nullptr, wc.hInstance, this);
        window_ = made;
        ::SetEvent(ready);
        if (!window_) return;
        MSG msg;
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::DestroyWindow(window_);
    });
    ::WaitForSingleObject(ready, INFINITE);
    ::CloseHandle(ready);
}

DpiIndicatorWindow::~DpiIndicatorWindow() {
    if (window_) ::PostMessageW(window_, kClose, 0, 0);
    if (thread_.joinable()) thread_.join();
    if (valueFont_) ::DeleteObject(valueFont_);
    if (headerFont_) ::DeleteObject(headerFont_);
}

void DpiIndicatorWindow::Show() {
    if (window_) ::ShowWindowAsync(window_, SW_SHOWNOACTIVATE);
}

void DpiIndicatorWindow::Hide() {
    if (window_) ::ShowWindowAsync(window_, SW_HIDE);
}

void DpiIndicatorWindow::Move(int x, int y) {
    if (window_)
        ::SetWindowPos(window_, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

void DpiIndicatorWindow::Send(const Message& message) {
    if (message.name != "DPIWindow" || !message.payload) return;
    std::wstring text;
    if (!parseResolution(*message.payload, text)) return;
    {
        std::lock_guard lock(mu_);
        text_ = std::move(text);
    }
    if (window_) ::PostMessageW(window_, kNewValue, 0, 0);
}

std::wstring DpiIndicatorWindow::Text() {
    std::lock_guard lock(mu_);
    return text_;
}

LRESULT CALLBACK DpiIndicatorWindow::proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<DpiIndicatorWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // The creation's own messages come before CreateWindowExW returns the handle.
        self->window_ = window;
        return ::DefWindowProcW(window, msg, wParam, lParam);
    }
    auto* self = reinterpret_cast<DpiIndicatorWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, msg, wParam, lParam);
    return self->handle(msg, wParam, lParam);
}

LRESULT DpiIndicatorWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case kNewValue:
            ::InvalidateRect(window_, nullptr, TRUE);
            ::ShowWindow(window_, SW_SHOWNOACTIVATE);
            ::SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            // A new value restarts the period.
            ::SetTimer(window_, kHideTimer, static_cast<UINT>(showFor_.count()), nullptr);
            return 0;
        case WM_TIMER:
            if (wParam == kHideTimer) {
                ::KillTimer(window_, kHideTimer);
                ::ShowWindow(window_, SW_HIDE);
            }
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_LBUTTONUP: {
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const RECT mark = closeMark(width_);
            // The timer stays: it hides the window again, which changes nothing.
            if (::PtInRect(&mark, at)) ::ShowWindow(window_, SW_HIDE);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            paint();
            return 0;
        case kClose:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window_, msg, wParam, lParam);
    }
}

void DpiIndicatorWindow::paint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window_, &ps);
    RECT all{0, 0, width_, height_};
    HBRUSH background = ::CreateSolidBrush(kBackground);
    ::FillRect(dc, &all, background);
    ::DeleteObject(background);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kText);
    // The header: the program's name where the page has its logo, and the close mark.
    HGDIOBJ old = ::SelectObject(dc, headerFont_);
    RECT logo{20, 0, 20 + 120, kHeader};
    ::DrawTextW(dc, L"TELVIK", -1, &logo, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    RECT mark = closeMark(width_);
    HPEN pen = ::CreatePen(PS_SOLID, 2, kText);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    ::MoveToEx(dc, mark.left + 6, mark.top + 6, nullptr);
    ::LineTo(dc, mark.right - 6, mark.bottom - 6);
    ::MoveToEx(dc, mark.right - 6, mark.top + 6, nullptr);
    ::LineTo(dc, mark.left + 6, mark.bottom - 6);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    // The value, centred below the header with 20 pixels above and below.
    ::SelectObject(dc, valueFont_);
    const std::wstring text = Text();
    RECT value{0, kHeader + 20, width_, height_ - 20};
    ::DrawTextW(dc, text.c_str(), -1, &value, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, old);
    ::EndPaint(window_, &ps);
}

}  // namespace telvik::shell::win
