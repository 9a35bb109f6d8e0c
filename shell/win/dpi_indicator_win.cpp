#include "shell/win/dpi_indicator_win.hpp"

#include <windowsx.h>

#include <cstdint>

namespace telvik::shell::win {

namespace {
constexpr const wchar_t* kClass = L"TelvikDpiIndicator";
constexpr UINT kNewValue = WM_APP + 20;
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
    platform::WindowLook look;
    look.className = kClass;
    look.title = L"TELVIK DPI";
    // Hidden when made; never activated, never on the taskbar.
    look.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    look.width = width_;
    look.height = height_;
    look.cursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_ = std::make_unique<platform::MessageWindow>(
        [this](HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT& r) { return handle(w, m, wp, lp, r); }, nullptr,
        nullptr, look);
}

DpiIndicatorWindow::~DpiIndicatorWindow() {
    window_.reset();
    if (valueFont_) ::DeleteObject(valueFont_);
    if (headerFont_) ::DeleteObject(headerFont_);
}

void DpiIndicatorWindow::Show() {
    if (HWND window = Handle()) ::ShowWindowAsync(window, SW_SHOWNOACTIVATE);
}

void DpiIndicatorWindow::Hide() {
    if (HWND window = Handle()) ::ShowWindowAsync(window, SW_HIDE);
}

void DpiIndicatorWindow::Move(int x, int y) {
    if (HWND window = Handle())
        ::SetWindowPos(window, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

void DpiIndicatorWindow::Send(const Message& message) {
    if (message.name != "DPIWindow" || !message.payload) return;
    std::wstring text;
    if (!parseResolution(*message.payload, text)) return;
    {
        std::lock_guard lock(mu_);
        text_ = std::move(text);
    }
    if (HWND window = Handle()) ::PostMessageW(window, kNewValue, 0, 0);
}

std::wstring DpiIndicatorWindow::Text() {
    std::lock_guard lock(mu_);
    return text_;
}

bool DpiIndicatorWindow::handle(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (msg) {
        case kNewValue:
            ::InvalidateRect(window, nullptr, TRUE);
            ::ShowWindow(window, SW_SHOWNOACTIVATE);
            ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            // A new value restarts the period.
            ::SetTimer(window, kHideTimer, static_cast<UINT>(showFor_.count()), nullptr);
            return true;
        case WM_TIMER:
            if (wParam == kHideTimer) {
                ::KillTimer(window, kHideTimer);
                ::ShowWindow(window, SW_HIDE);
            }
            return true;
        case WM_MOUSEACTIVATE:
            result = MA_NOACTIVATE;
            return true;
        case WM_LBUTTONUP: {
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const RECT mark = closeMark(width_);
            // The timer stays: it hides the window again, which changes nothing.
            if (::PtInRect(&mark, at)) ::ShowWindow(window, SW_HIDE);
            return true;
        }
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_PAINT:
            paint(window);
            return true;
        default:
            return false;
    }
}

void DpiIndicatorWindow::paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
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
    ::EndPaint(window, &ps);
}

}  // namespace telvik::shell::win
