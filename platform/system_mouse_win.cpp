// The Windows mouse settings of the current user: speed and wheel lines through the
// system parameters (applied at once and broadcast), precision and double-click time in
// HKEY_CURRENT_USER\Control Panel\Mouse (read by Windows at the next sign-in).
#include <windows.h>

#include <string>

#include "platform/system_mouse.hpp"

namespace telvik::platform {

namespace {

constexpr const wchar_t* kMouseKey = L"Control Panel\\Mouse";

// A REG_SZ value; false when missing or of another kind.
bool readString(HKEY key, const wchar_t* name, std::wstring& out) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) != ERROR_SUCCESS)
        return false;
    buf.resize(got / sizeof(wchar_t));
    while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
    out = buf;
    return true;
}

bool writeString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// A decimal unsigned 32-bit number; 0 when it does not parse.
std::uint32_t parseDecimal(const std::wstring& s) {
    if (s.empty() || s.size() > 10) return 0;
    std::uint64_t v = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9') return 0;
        v = v * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return v > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(v);
}

class WindowsSystemMouse : public SystemMouse {
public:
    SystemSupport supports() override { return {"Windows", true, true, true, true}; }

    SystemConfig get() override {
        SystemConfig c;
        UINT speed = 0;
        if (SystemParametersInfoW(SPI_GETMOUSESPEED, 0, &speed, 0)) c.MouseSpeed = speed;
        INT lines = 0;
        if (SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) c.WheelScrollLines = lines;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kMouseKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return c;
        std::wstring value;
        c.PointerAccuracy = readString(key, L"MouseSpeed", value) && value == L"1";
        c.DoubleClickTime = readString(key, L"DoubleClickSpeed", value) ? parseDecimal(value) : 0;
        RegCloseKey(key);
        return c;
    }

    bool set(const SystemConfig& c) override {
        if (!SystemParametersInfoW(SPI_SETMOUSESPEED, 0, reinterpret_cast<PVOID>(static_cast<UINT_PTR>(c.MouseSpeed)),
                                   SPIF_SENDCHANGE))
            return false;
        // -1 becomes all bits set, the page-scroll value.
        if (!SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, static_cast<UINT>(c.WheelScrollLines), nullptr,
                                   SPIF_SENDCHANGE))
            return false;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kMouseKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return true;
        const wchar_t* speed = c.PointerAccuracy ? L"1" : L"0";
        const wchar_t* t1 = c.PointerAccuracy ? L"6" : L"0";
        const wchar_t* t2 = c.PointerAccuracy ? L"10" : L"0";
        bool ok = writeString(key, L"MouseSpeed", speed) && writeString(key, L"MouseThreshold1", t1) &&
                  writeString(key, L"MouseThreshold2", t2) &&
                  writeString(key, L"DoubleClickSpeed", std::to_wstring(c.DoubleClickTime));
        RegCloseKey(key);
        return ok;
    }
};

}  // namespace

std::unique_ptr<SystemMouse> makeSystemMouse(const std::optional<std::filesystem::path>&) {
    return std::make_unique<WindowsSystemMouse>();
}

}  // namespace telvik::platform
